#pragma once
// Every resource and control id of the program, grouped by kind. Nothing else writes an
// id as a number: the .rc files, the window code and the tests all use these names. This
// header is read by windres as well as by the compiler, so it holds only #defines.

// ---- Icons ----
#define IDI_MAIN 101            // the program and its main window
#define IDI_TRAY 147            // the notification-area icon (also the tray icon's id)
#define IDI_NZBFILE 154         // ".nzb" files in the shell
#define IDI_ARTICLEWND 190      // the article text window
#define IDI_PICTUREWND 191      // the picture window

// ---- Menus ----
#define IDR_MAINMENU 165

// ---- Accelerator tables ----
#define IDR_MAINACCEL 172       // the main window's keys
#define IDR_VIEWERACCEL 222     // the picture window's keys

// ---- Bitmaps of the main toolbar ----
// Large buttons, normal and hot images, in button order.
#define IDB_TB_OPEN 113
#define IDB_TB_STOP 114
#define IDB_TB_GO 1367          // the Go image serves every state
#define IDB_TB_SETTINGS 115
#define IDB_TB_NEWSGROUPS 116
#define IDB_TB_LISTEDITOR 136
#define IDB_TB_SCHEDULER 138
#define IDB_TB_ABOUT 127
// Large buttons, disabled images, in button order (Go shares 1367).
#define IDB_TB_OPEN_GRAY 109
#define IDB_TB_STOP_GRAY 110
#define IDB_TB_SETTINGS_GRAY 111
#define IDB_TB_NEWSGROUPS_GRAY 112
#define IDB_TB_LISTEDITOR_GRAY 135
#define IDB_TB_SCHEDULER_GRAY 139
#define IDB_TB_ABOUT_GRAY 126
// Small buttons: one strip of eight 16 x 16 images.
#define IDB_TB_SMALLSTRIP 231
// The picture window's toolbar: six 16 x 16 images (previous, next, delete, current,
// add poster, wallpaper).
#define IDB_VIEWERTOOLBAR 202

// ---- Control ids of the main window ----
#define IDC_STATUSBAR 190       // the status bar (a control id, not the icon above)
#define IDC_NEWSBUTTON 1154     // the button inside the status bar
#define IDC_SESSIONFOCUS 1159   // the child that takes the focus when the main window is activated

// ---- Control ids of the picture window ----
#define IDC_VIEWERTOOLBAR 101

// ---- Timers ----
#define IDT_MAINTIMER 1024

// ---- Plug-in command range (the Plugins menu) ----
#define IDM_PLUGIN_FIRST 100
#define IDM_PLUGIN_LAST 199

// ---- Commands ----
// The ids are defined below; this one table gives each command its menu help text
// ("" = none) and its handler (MainCommands.cpp). The string table expands it (help
// texts are string resources of the same id), and so do the help lookup and the dispatch.
// Toolbar buttons are commands 221-228.
#define PW_COMMAND_TABLE(X) \
    X(IDM_TB_OPEN, "Start a new search session.", CmdNewSearch) \
    X(IDM_TB_STOP, "Stop all downloads", CmdStop) \
    X(IDM_TB_GO, "Start paused downloads", CmdGo) \
    X(IDM_TB_SETTINGS, "Change Settings for Server, Searching, Filtering, Dialing and Files", CmdSettings) \
    X(IDM_TB_NEWSGROUPS, "Download an updated newsgroup list from the server.", CmdNewsgroupList) \
    X(IDM_TB_LISTEDITOR, "Create or Edit a List of Newsgroups to Search", CmdEditGroupList) \
    X(IDM_TB_SCHEDULER, "Schedule an Unattended Download", CmdScheduler) \
    X(IDM_TB_ABOUT, "Pellwick Version", CmdAbout) \
    X(IDM_NEWSBUTTON, "", CmdNewsButton) \
    X(IDM_SESSION_REFRESH, "", CmdPostToSessions) \
    X(IDM_SESSION_DOWNLOAD, "", CmdPostToSessions) \
    X(IDM_SESSION_PREVGROUP, "", CmdPostToSessions) \
    X(IDM_SESSION_NEXTGROUP, "", CmdPostToSessions) \
    X(IDM_SESSION_RESEARCH, "", CmdResearch) \
    X(IDM_EXIT, "Disconnect and Exit Pellwick", CmdExit) \
    X(IDM_HELPCONTENTS, "Display the Help File Contents", CmdHelpContents) \
    X(IDM_EDITGROUPLIST, "Edit or Create a List of Newsgroups to Search", CmdEditGroupList) \
    X(IDM_EDITSCHEDULE, "", CmdScheduler) \
    X(IDM_ABOUT, "", CmdAbout) \
    X(IDM_STOP, "Stop all downloads", CmdStop) \
    X(IDM_SETTINGS, "Adjust Settings for Dialing, Searching and Other Options", CmdSettings) \
    X(IDM_NEWSEARCH, "Start a new search session.", CmdNewSearch) \
    X(IDM_REFRESHGROUPLIST, "Download an updated newsgroup list from the server.", CmdNewsgroupList) \
    X(IDM_SLEEP, "Sleep Until a Scheduled Event or Until the Icon is Clicked", CmdSleep) \
    X(IDM_HANGUPWHENDONE, "Hang Up the Modem After Downloading", CmdHangUpWhenFinished) \
    X(IDM_SCHEDULEEDITOR, "Edit or Create a Schedule for Unattended Downloads", CmdScheduler) \
    X(IDM_OPENATTACHMENTS, "Displays the contents of the Attachments folder", CmdOpenAttachments) \
    X(IDM_OPENPROGRAMFOLDER, "Displays the contents of the Pellwick installation folder", CmdOpenProgramFolder) \
    X(IDM_FINDNEWSSERVER, "View Lists of News Servers on the Web", CmdWebPage) \
    X(IDM_HOMEPAGE, "Visit the Pellwick web site", CmdWebPage) \
    X(IDM_SOFTWAREPAGE, "", CmdWebPage) \
    X(IDM_BOOKSEARCH, "Search for Books on the Web", CmdWebPage) \
    X(IDM_HISTORY, "List of Files Already Downloaded", CmdHistory) \
    X(IDM_TIPS, "Show the tips window", CmdTips) \
    X(IDM_BUILDNUMBER, "Show which patch is applied", CmdVersionBox) \
    X(IDM_DRPARTWELL, "Attempts to decode incomplete files.", CmdDrPartwell) \
    X(IDM_RESIZESUBJECTS, "Resize the subject list.", CmdResizeSubjects) \
    X(IDM_VIDEVO, "Attempt to decode a MIME file.", CmdViDevo) \
    X(IDM_JOINFILES, "Join files that have been split.", CmdJoinFiles) \
    X(IDM_MASTERRESET, "Reset history, delete parts, reset pointers.", CmdMasterReset) \
    X(IDM_SUBJECTCOUNTS, "", CmdSubjectCounts) \
    X(IDM_NOTHING, "", CmdNothing) \
    X(IDM_CLOSESESSION, "Close the current search session.", CmdCloseSessions) \
    X(IDM_TOGGLEINCOMPLETES, "", CmdToggleIncompletes) \
    X(IDM_VIEWER_PREV, "Previous", CmdNotMain) \
    X(IDM_VIEWER_NEXT, "Next", CmdNotMain) \
    X(IDM_VIEWER_DELETE, "Delete", CmdNotMain) \
    X(IDM_VIEWER_FIRST, "Current", CmdNotMain) \
    X(IDM_VIEWER_TWIT, "", CmdNotMain) \
    X(IDM_VIEWER_WALLPAPER, "Set as wallpaper.", CmdNotMain) \
    X(IDM_OPENGROUPFOLDER, "Open Current Group Folder\tCtl-A", CmdOpenGroupFolder) \
    X(IDM_CHECKNEWBUILD, "Request update information from the web", CmdCheckNewBuild) \
    X(IDM_ALLPARTSTODRPARTWELL, "Decode all files in Parts folder with Dr. Partwell", CmdAllPartsToDrPartwell) \
    X(IDM_UPGRADEPARTNAMES, "Makes old part names v1.90 compatible.", CmdUpgradePartNames) \
    X(IDM_MESSAGEBOARD, "Visit the Pellwick user forums", CmdWebPage) \
    X(IDM_SESSION_DOWNLOADALL, "", CmdPostToSessions) \
    X(IDM_SESSION_FIND, "", CmdPostToSessions) \
    X(IDM_SESSION_LIST, "", CmdPostToSessions) \
    X(IDM_OPENPARTSFOLDER, "Open folder containing incomplete files.", CmdOpenPartsFolder) \
    X(IDM_TUTORIAL, "Visit the tutorial page on the web.", CmdWebPage) \
    X(IDM_VIEWLOG, "Display log file.", CmdViewLog) \
    X(IDM_VIEWERRORLOG, "Displays error log file.", CmdViewErrorLog) \
    X(IDM_VIEWBYTECOUNTS, "View total data received from each server.", CmdViewByteCounts) \
    X(IDM_RESETBYTECOUNTS, "Reset byte count for each server", CmdResetByteCounts) \
    X(IDM_COOLPAGE, "", CmdWebPage) \
    X(IDM_NEXTTABALL, "", CmdNextTabAll) \
    X(IDM_PATCHPAGE, "", CmdWebPage) \
    X(IDM_EMAILSUPPORT, "Write to Pellwick support at pellwick.example", CmdEmailSupport) \
    X(IDM_RESIZETOOLBAR, "Make toolbar larger or smaller.", CmdResizeToolbar) \
    X(IDM_SESSION_FINDFILTER, "", CmdPostToSessions) \
    X(IDM_SESSION_FINDNEXT, "", CmdPostToSessions) \
    X(IDM_WEBNZBSEARCH, "", CmdWebNzbSearch) \
    X(IDM_NEWSGROUPDESCRIPTIONS, "View/Edit newsgroup descriptions online", CmdWebPage) \
    X(IDM_POSTARTICLE, "Post a new article.", CmdPostArticle)

#define IDM_TB_OPEN 221
#define IDM_TB_STOP 222
#define IDM_TB_GO 223
#define IDM_TB_SETTINGS 224
#define IDM_TB_NEWSGROUPS 225
#define IDM_TB_LISTEDITOR 226
#define IDM_TB_SCHEDULER 227
#define IDM_TB_ABOUT 228
#define IDM_NEWSBUTTON 1154
#define IDM_SESSION_REFRESH 1160
#define IDM_SESSION_DOWNLOAD 1161
#define IDM_SESSION_PREVGROUP 1164
#define IDM_SESSION_NEXTGROUP 1165
#define IDM_SESSION_RESEARCH 1185
#define IDM_EXIT 40001
#define IDM_HELPCONTENTS 40004
#define IDM_EDITGROUPLIST 40005
#define IDM_EDITSCHEDULE 40006
#define IDM_ABOUT 40007
#define IDM_STOP 40008
#define IDM_SETTINGS 40009
#define IDM_NEWSEARCH 40010
#define IDM_REFRESHGROUPLIST 40011
#define IDM_SLEEP 40012
#define IDM_HANGUPWHENDONE 40014
#define IDM_SCHEDULEEDITOR 40016
#define IDM_OPENATTACHMENTS 40017
#define IDM_OPENPROGRAMFOLDER 40018
#define IDM_FINDNEWSSERVER 40019
#define IDM_HOMEPAGE 40020
#define IDM_SOFTWAREPAGE 40023
#define IDM_BOOKSEARCH 40024
#define IDM_HISTORY 40025
#define IDM_TIPS 40027
#define IDM_BUILDNUMBER 40029
#define IDM_DRPARTWELL 40034
#define IDM_RESIZESUBJECTS 40035
#define IDM_VIDEVO 40036
#define IDM_JOINFILES 40037
#define IDM_MASTERRESET 40038
#define IDM_SUBJECTCOUNTS 40040
#define IDM_NOTHING 40042
#define IDM_CLOSESESSION 40043
#define IDM_TOGGLEINCOMPLETES 40044
#define IDM_VIEWER_PREV 40049
#define IDM_VIEWER_NEXT 40050
#define IDM_VIEWER_DELETE 40051
#define IDM_VIEWER_FIRST 40052
#define IDM_VIEWER_TWIT 40053        // add the poster to the twit list (tooltip built at run time)
#define IDM_OPENGROUPFOLDER 40054
#define IDM_CHECKNEWBUILD 40056
#define IDM_ALLPARTSTODRPARTWELL 40057
#define IDM_UPGRADEPARTNAMES 40058
#define IDM_MESSAGEBOARD 40060
#define IDM_SESSION_DOWNLOADALL 40061
#define IDM_SESSION_FIND 40063
#define IDM_SESSION_LIST 40064
#define IDM_VIEWER_WALLPAPER 40065
#define IDM_OPENPARTSFOLDER 40066
#define IDM_TUTORIAL 40068
#define IDM_VIEWLOG 40069
#define IDM_VIEWERRORLOG 40071
#define IDM_VIEWBYTECOUNTS 40072
#define IDM_RESETBYTECOUNTS 40073
#define IDM_COOLPAGE 40075
#define IDM_NEXTTABALL 40085
#define IDM_PATCHPAGE 40087
#define IDM_EMAILSUPPORT 40088
#define IDM_RESIZETOOLBAR 40089
#define IDM_SESSION_FINDFILTER 40091
#define IDM_SESSION_FINDNEXT 40093
#define IDM_WEBNZBSEARCH 40095
#define IDM_NEWSGROUPDESCRIPTIONS 40097
#define IDM_POSTARTICLE 40100

// ---- Search sessions: dialog templates ----
#define IDD_SEARCHPAGE 101      // a session's Search page
#define IDD_SEARCHDIALOG 119    // the Search dialog that opens a session
#define IDD_SESSIONTABS 162     // a session's tab host
#define IDD_SESSIONLOG 164      // a session's Log page

// ---- Search sessions: bitmaps ----
#define IDB_RES_COMPLETE 165    // result images: complete file,
#define IDB_RES_NOFIRST 166     // incomplete without its first part,
#define IDB_RES_WITHFIRST 171   // incomplete with its first part
#define IDB_TAB_SEARCH 167      // tab images in image-list order
#define IDB_TAB_QUEUE 188
#define IDB_TAB_SPARE 168
#define IDB_TAB_LOG 169

// ---- Search sessions: controls of the Search page, the tab host and the Log page ----
#define IDC_SS_AUTO 1043
#define IDC_SS_AUTONEXT 1044
#define IDC_SS_LOOP 1045
#define IDC_SS_ALL 1125
#define IDC_SS_NEW 1126
#define IDC_SS_LAST 1127
#define IDC_SS_LASTCOUNT 1128
#define IDC_SS_LASTSPIN 1132
#define IDC_SS_LASTNEW 1156
#define IDC_SS_LASTNEWCOUNT 1157
#define IDC_SS_LASTNEWSPIN 1158
#define IDC_SS_RESULTS 1159
#define IDC_SS_REFRESH 1160
#define IDC_SS_DOWNLOAD 1161
#define IDC_SS_STATUS 1162
#define IDC_SS_GROUPS 1163
#define IDC_SS_PREV 1164
#define IDC_SS_NEXT 1165
#define IDC_SS_DOWNLOADALL 1166
#define IDC_SS_GROUPINFO 1167
#define IDC_SS_TABS 1169
#define IDC_SS_CLOSE 1170
#define IDC_SS_SEARCH 1171
#define IDC_SS_FILTER 1172
#define IDC_SS_QUEUED 1177
#define IDC_SS_LOGLIST 1183
#define IDC_SS_SEARCHBUTTON 1185
#define IDC_SS_NEWLABEL 1231
#define IDC_SS_STARTGROUP 1232
#define IDC_SS_FILTERLABEL 1233
#define IDC_SS_SEARCHLABEL 1234
#define IDC_SS_QUEUEDLABEL 1235
#define IDC_SS_NZBSEARCH 40095

// ---- Search dialog controls (the starting-point and option ids match the Search page) ----
#define IDC_SD_SEARCH 1003
#define IDC_SD_FILTER 1020
#define IDC_SD_LIST 1021
#define IDC_SD_CREATELIST 1022
#define IDC_SD_EDITLIST 1025
#define IDC_SD_HANGUP 1063
#define IDC_SD_DELETELIST 1160
#define IDC_SD_WATCH 1161

// ---- Search sessions: menu commands ----
#define IDM_SB_FINDWITHIN 1
#define IDM_SB_NEXTRESULT 2
#define IDM_SB_SEARCHCACHE 3
#define IDM_SB_WEBNZB 4
#define IDM_RM_DOWNLOADALLPARTS 301
#define IDM_RM_SEARCHNOREFRESH 306
#define IDM_RM_DOWNLOAD 307
#define IDM_RM_DOWNLOADALL 308
#define IDM_RM_REFRESH 309
#define IDM_RM_NEXTGROUP 310
#define IDM_RM_PREVGROUP 311
#define IDM_RM_CLOSE 312
#define IDM_RM_RESIZE 313
#define IDM_RM_DOWNLOADNOW 315
#define IDM_RM_MANUAL 316
#define IDM_RM_VIEWTEXT 317
#define IDM_RM_DISABLEHISTORY 318
#define IDM_RM_ENABLEHISTORY 319
#define IDM_RM_FORCE 320
#define IDM_RM_QUEUELATER 321
#define IDM_RM_ADDHISTORY 322
#define IDM_RM_PRINT 323
#define IDM_RM_DOWNLOADTO 324
#define IDM_RM_SIMILAR 325
#define IDM_RM_SORT_FIRST 350   // 350 + the "SortSubjects" value
#define IDM_RM_SORT_LAST 367
#define IDM_RM_REMEMBER_SCANNED 400
#define IDM_RM_REMEMBER_DOWNLOADED 401
#define IDM_RM_REMEMBER_UNCHANGED 402
#define IDM_RM_IGNORETEXT 450
#define IDM_RM_SENDTEXT 451
#define IDM_RM_SHOWALLPARTS 452
#define IDM_RM_SHOWFIRSTPART 453
#define IDM_RM_STARTFIRST 454
#define IDM_RM_STARTLAST 455
#define IDM_RM_GROUPEDITOR 456
#define IDM_RM_NOSORTPARTS 457
#define IDM_RM_SORTPARTS 458
#define IDM_GC_EDITOR 500
#define IDM_GC_DESCRIPTION 501

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
