#pragma once
// Driving the AOL dial-up client through its own windows and menus, for users whose only
// way online is that client: sign on before connecting, sign off when hanging up. Every
// class name, title and menu text is compared without regard to case.
#include <windows.h>

HWND AOLFindFrame();
bool AOLFindSubMenu(HMENU menu, const char* text, HMENU* subMenu);
bool AOLFindMenuItemPos(HMENU menu, const char* text, int* position);
bool AOLFindMenuCommand(HMENU menu, const char* menuText, const char* itemText, UINT* command);
bool AOLSignOff();
bool OpenSignOn();
bool AOLConnect();
bool AOLIsSignedOn();

// The pauses of the dial-up code (the client's windows and the line need time to react);
// tests replace it so that nothing sleeps.
extern void (*g_DialWait)(DWORD milliseconds);
