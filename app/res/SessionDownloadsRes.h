#pragma once
// Resource ids of the Queue tab, the Start At dialog and the session's small dialogs.
#define IDD_QUEUETAB 188
#define IDD_STARTAT 236
#define IDD_DLTO 217
#define IDD_FINDWITHIN 232
#define IDD_MANUALARTICLE 187
#define IDD_NZBSEARCH 233

// Queue tab
#define IDC_QT_SEARCH 1279
#define IDC_QT_REMOVEMATCHING 1160
#define IDC_QT_LIST 1183
#define IDC_QT_DELAY 1161
#define IDC_QT_STARTLABEL 1390
#define IDC_QT_SEARCHLABEL 1391

// Start At
#define IDC_SA_DATE 1387
#define IDC_SA_TIME 1389
#define IDC_SA_BLOCK 1043
#define IDC_SA_STARTNOW 1160
#define IDC_SA_LABEL 1388

// Download To
#define IDC_DT_LABEL 1363
#define IDC_DT_FOLDER 1339
#define IDC_DT_BROWSE 1160

// Find in Results
#define IDC_FW_TEXT 1386
#define IDC_FW_FIND 1160

// Manual Article Download
#define IDC_MA_NUMBER 1258
#define IDC_MA_SUBJECT 1259
#define IDC_MA_NEWSGROUP 1260

// NZB Search
#define IDC_NS_TEXT 1042

// Queue tab menu
#define IDM_QT_TOP 301
#define IDM_QT_UP 302
#define IDM_QT_DOWN 303
#define IDM_QT_BOTTOM 304
#define IDM_QT_REMOVE 305
#define IDM_QT_REMOVEALL 306
#define IDM_QT_REMOVESIMILAR 307
#define IDM_QT_SIMILARTOP 308
#define IDM_QT_REVERSE 309
#define IDM_QT_SAVE 310
#define IDM_QT_LOAD 311
#define IDM_QT_COPYNAMES 312
#define IDM_QT_SIMILARBOTTOM 313
#define IDM_QT_LOADNZB 314
#define IDM_QT_LOADNZBFORCE 315
#define IDM_QT_ORDER_NONE 450
#define IDM_QT_ORDER_OLDEST 451
