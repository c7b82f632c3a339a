#pragma once
// The web update and news check: now and then one HTTP/1.0 request to the program's web
// server asks for the latest version and news item; the answer shows on one status-bar
// button. The host lookup and the socket report to the main window (WM_USER+9 and
// WM_USER+10); everything runs on the GUI thread. Nothing is ever downloaded or run: the
// button only opens a web page with the shell.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/UpdateCheckRules.h"

#define PW_UPDNS_MESSAGE (WM_USER + 9)
#define PW_UPSOCKET_MESSAGE (WM_USER + 10)

// Clears the state, reads the own version from the program file and the settings, makes
// the lookup buffer, and wires the news connections' after-connect hook. Once, while the
// main window is created.
void UPInit(HWND mainWnd);
// Closes the socket, cancels a pending lookup, unwires the hook and saves the settings.
void UPCleanup();

// The settings under the product key (the proxy defaults from the system's settings).
void UPLoadSettings();
// False when a value could not be written (each failure is in the error log).
bool UPSaveSettings();

// Only the first instance of the program checks (true until told otherwise).
void UPSetFirstInstance(bool first);

// The status-bar button (command 1154); shows the current state on it at once.
void UPSetButtonWindow(HWND button);
// True unless the options forbid every automatic check.
bool UPIsEnabled();

// Starts a check; true when a lookup or a connect was started.
bool OnUPGetWebVersion(HWND window, UINT message, BOOL forced);

// The triggers: the check at start-up (not forced), the daily one of the main timer
// (forced), and command 40056 "Check for New Build" (forced). The callers decide when.
bool UPStartupCheck(HWND mainWnd);
bool UPDailyCheck(HWND mainWnd);
bool UPCheckCommand(HWND mainWnd);

// The main window's handlers of WM_USER+9 and WM_USER+10.
void OnUPDNS(HWND window, WPARAM wParam, LPARAM lParam);
void UPOnSocketEvent(WPARAM wParam, LPARAM lParam);
void UPOnSocketEvent(HWND window, WPARAM wParam, LPARAM lParam);

// Opens the socket to an IPv4 address (network byte order).
void UPRawConnect(HWND window, uint32_t address);
void UPOnConnect(int error);
void UPOnRead(int error);
void UPOnClose(int error);
void UPParseLine(const char* line, size_t length);

// Text, target page and visibility of the button from the state.
void UPShowButton(HWND button);
// Command 1154: opens the page the button shows.
void UPOpenPage();
// Command 40029: "Version %d.%d Build %d   ".
void UPShowVersionBox(HWND window);

// The own version from a file's version resource (its product version); false and all 0
// without one. UPInit reads the program file.
bool UPGetOwnVersion(const char* path, UPVersion& version);
// Makes the version the check reports as its own (UPInit does it from the program file).
bool UPLoadOwnVersion(const char* path);

// The state, for the settings page and for tests.
struct UPSnapshot {
    UPVersion own;
    UPVersion latest;
    uint32_t newsOpened = 0;
    uint32_t newsLatest = 0;
    uint32_t options = 0;
    uint32_t modulo = 0;
    uint32_t proxyOption = 0;
    uint32_t proxyPort = 0;
    std::string proxyAddress;
    std::string webHost;
    std::string title;
    bool started = false;
    bool finished = false;
    bool endMarker = false;
};
UPSnapshot UPGetState();
uint32_t UPGetOptions();
void UPSetOptions(uint32_t options);
// "mailto:" + the subscribe or the unsubscribe address of the news mailing list.
std::string UPMailingListLink(bool subscribe);

// The day of the month (UTC) the throttle uses; tests install a fixed one (null restores
// the clock). Returns the previous one.
using UPDayOfMonthFn = unsigned (*)();
UPDayOfMonthFn UPSetDayOfMonthSource(UPDayOfMonthFn fn);
