#pragma once
// The ids of the dialogs layer's resources: the settings sheet's pages, the set-up wizard's
// pages and their controls. Read by windres (through the program's .rc) and by the
// compiler, so it holds only #defines. Control ids are per dialog: the same number means
// the same kind of field wherever it appears.

// ---- Settings sheet pages (dialog templates), in tab order ----
#define IDD_PAGE_SERVER 120
#define IDD_PAGE_DIALER 142
#define IDD_PAGE_HEADERFILTER 124
#define IDD_PAGE_TWITS 200
#define IDD_PAGE_NEWSGROUPS 134
#define IDD_PAGE_SEARCHSTRINGS 152
#define IDD_PAGE_FILES 153
#define IDD_PAGE_FOLDERS 180
#define IDD_PAGE_GUI 190
#define IDD_PAGE_SOUND 191
#define IDD_PAGE_UPDATE 106
#define IDD_PAGE_LAUNCHER 222
#define IDD_PAGE_PRIVACY 229
#define IDD_PAGE_LOGGING 107

// ---- Set-up wizard pages and art ----
#define IDD_WIZ_CONNECTION 178
#define IDD_WIZ_NEWSSERVER 179
#define IDD_WIZ_FREETRIAL 219
#define IDD_WIZ_TERMS 220
#define IDD_WIZ_CREATEACCOUNT 221
#define IDB_WIZ_WATERMARK 224
#define IDB_WIZ_HEADER 225

// The property sheet's own tab control.
#define IDC_SHEET_TABS 12320

// ---- Server page (and the wizard's news-server page) ----
#define IDC_SERVER_ADDRESS 1005
#define IDC_SERVER_PORT 1006
#define IDC_SERVER_USERNAME 1007
#define IDC_SERVER_PASSWORD 1008
#define IDC_SERVER_THROTTLE 1043
#define IDC_SERVER_REMEMBERIP 1044
#define IDC_SERVER_RETRYPASSWORD 1045   // no control: the value is kept as stored
#define IDC_SERVER_FORCEAUTH 1046
#define IDC_SERVER_SPA 1047             // no control: the value is kept as stored
#define IDC_SERVER_HEADERDELETE 1051
#define IDC_SERVER_GETSERVER 1160
#define IDC_SERVER_DELETE 1161
#define IDC_SERVER_THROTTLEVALUE 1193
#define IDC_SERVER_CONNECTIONS_SPIN 1197
#define IDC_SERVER_CONNECTIONS 1198
#define IDC_SERVER_TIMEOUT_SPIN 1206
#define IDC_SERVER_TIMEOUT 1207
#define IDC_SERVER_ERRORDELAY_SPIN 1208
#define IDC_SERVER_ERRORDELAY 1209
#define IDC_SERVER_REJECTDELAY 1229
#define IDC_SERVER_REJECTDELAY_SPIN 1230
#define IDC_SERVER_HEADERAGE 1371
#define IDC_SERVER_HEADERAGE_SPIN 1372
#define IDC_SERVER_REQUIRESSL 1383

// ---- Dialer page (and the wizard's connection page) ----
#define IDC_DIAL_HANGUPONERROR 1043
#define IDC_DIAL_PHONEBOOK 1064
#define IDC_DIAL_PERMANENT 1065
#define IDC_DIAL_DONTDIAL 1066
#define IDC_DIAL_USEENTRY 1067
#define IDC_DIAL_USERNAME 1068
#define IDC_DIAL_PASSWORD 1069
#define IDC_DIAL_PHONEBOOK_LABEL 1070
#define IDC_DIAL_USERNAME_LABEL 1071
#define IDC_DIAL_PASSWORD_LABEL 1072
#define IDC_DIAL_HANGUPDELAY 1211
#define IDC_DIAL_HANGUPDELAY_SPIN 1212

// ---- Set-up wizard ----
#define IDC_WIZ_WATCH 1161
#define IDC_WIZ_TRIAL_USERNAME 1180
#define IDC_WIZ_TRIAL_DOMAIN 1181
#define IDC_WIZ_TRIAL_PASSWORD 1008
#define IDC_WIZ_NOTRIAL 1368
#define IDC_WIZ_TRIAL 1369
#define IDC_WIZ_TERMS_TEXT 1370
#define IDC_WIZ_AGREE 1043
