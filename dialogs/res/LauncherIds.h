#pragma once
// The ids of the Launcher page's and the Launch Rule dialog's resources. Read by windres
// and by the compiler, so it holds only #defines.

// The page's template is IDD_PAGE_LAUNCHER (DialogIds.h).
#define IDC_LAUNCHER_LIST 1183
#define IDC_LAUNCHER_CREATE 1160
#define IDC_LAUNCHER_PROPERTIES 1349
#define IDC_LAUNCHER_DELETE 1144

// The drag image of the rule list: one image 80 pixels wide.
#define IDB_LAUNCHER_DRAG 227

// The list's context menu.
#define IDM_LAUNCHER_MOVEUP 32868
#define IDM_LAUNCHER_MOVEDOWN 32869
#define IDM_LAUNCHER_MOVETOP 32870
#define IDM_LAUNCHER_MOVEBOTTOM 32871
#define IDM_LAUNCHER_CREATE 32872
#define IDM_LAUNCHER_DELETE 32873
#define IDM_LAUNCHER_PROPERTIES 32874

// ---- Launch Rule dialog ----
#define IDD_LAUNCH_RULE 225
#define IDC_RULE_DESCRIPTION 1378
#define IDC_RULE_SEARCH 1003
#define IDC_RULE_APPLICATION 1373
#define IDC_RULE_BROWSE 1160
#define IDC_RULE_COMMANDLINE 1374
#define IDC_RULE_PREVIEW 1375
#define IDC_RULE_WAIT 1364
#define IDC_RULE_COMPLETERARS 1044
