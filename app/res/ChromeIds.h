#pragma once
// Resource and control ids of the main window's chrome: Tip of the Day, the About box and
// Master Reset. Read by windres and the compiler: #defines only.

#define IDD_TIPOFTHEDAY 218
#define IDB_TIPBULB 221          // the bitmap of the tips panel (white background)
#define IDC_TIP_FRAME 1039
#define IDC_TIP_TEXT 1365
#define IDC_TIP_PICTURE 1366
#define IDC_TIP_SHOWATSTART 1367
#define IDC_TIP_NEXT 1160

#define IDD_ABOUTBOX 154
#define IDC_ABOUT_TITLE 1000
#define IDC_ABOUT_VERSION 1010

#define IDD_MASTERRESET 185
#define IDC_MR_NEXT 1043
#define IDC_MR_PARTS 1044
#define IDC_MR_HISTORY 1045
#define IDC_MR_CACHE 1046
#define IDC_MR_LOGS 1047
#define IDC_MR_MSGID 1274

// The tray menu's items.
#define IDM_TRAY_STOP 101
#define IDM_TRAY_GO 102
#define IDM_TRAY_WAKE 103
#define IDM_TRAY_SLEEP 104
#define IDM_TRAY_STOPHANGUP 105
#define IDM_TRAY_EXIT 106
