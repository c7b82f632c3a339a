#pragma once
// Control ids of the Update and Logging pages of the settings sheet (the pages share
// some numbers; each page has its own names for them).

// Update page
#define IDC_UP_NOTHING 1043
#define IDC_UP_NONEWS 1044
#define IDC_UP_NOTITLE 1045
#define IDC_UP_SUBSCRIBE 1160
#define IDC_UP_UNSUBSCRIBE 1161
#define IDC_UP_NEVER 1202
#define IDC_UP_MAJOR 1203
#define IDC_UP_MINOR 1204
#define IDC_UP_EVERY 1205

// Logging page
#define IDC_LOG_MAIN 1043
#define IDC_LOG_DECODE 1044
#define IDC_LOG_STARTUP 1045
#define IDC_LOG_INTERNET 1046
#define IDC_LOG_WINDOWS 1047
#define IDC_LOG_SUBJECTS 1051
#define IDC_LOG_SUBJECTS_AFTER 1257
#define IDC_LOG_SEARCH 1280
#define IDC_LOG_SOURCE 1287
#define IDC_LOG_BYTES 1356
