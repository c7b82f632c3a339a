#include "connections/AOLClient.h"

#include "connections/CEnumWindows.h"
#include "foundation/Log.h"

namespace {

void SleepWait(DWORD milliseconds)
{
    Sleep(milliseconds);
}

struct ClassSearch {
    const char* className;
    unsigned occurrence;
    HWND found;
};

BOOL CALLBACK FindClassProc(HWND window, LPARAM data)
{
    ClassSearch* s = reinterpret_cast<ClassSearch*>(data);
    char name[256] = {};
    GetClassNameA(window, name, sizeof(name));
    if (lstrcmpiA(name, s->className) != 0 || --s->occurrence > 0)
        return TRUE;
    s->found = window;
    return FALSE;
}

// The occurrence-th descendant of the parent whose class is exactly the name.
HWND FindDescendantOfClass(HWND parent, const char* className, unsigned occurrence)
{
    ClassSearch s = {className, occurrence, nullptr};
    if (parent)
        EnumChildWindows(parent, FindClassProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool SendFrameCommand(const char* menuText, const char* itemText)
{
    HWND frame = AOLFindFrame();
    UINT command = 0;
    if (!frame || !AOLFindMenuCommand(GetMenu(frame), menuText, itemText, &command))
        return false;
    SendMessageA(frame, WM_COMMAND, command, 0);
    return true;
}

} // namespace

void (*g_DialWait)(DWORD milliseconds) = SleepWait;

HWND AOLFindFrame()
{
    HWND frame = FindWindowA("AOL Frame25", "America  Online");
    if (frame)
        return frame;
    CEnumWindows finder;
    if (finder.FindTopLevel("America  Online", "", true, 1))
        return finder.GetFound();
    return nullptr;
}

bool AOLFindMenuItemPos(HMENU menu, const char* text, int* position)
{
    if (!menu || !text)
        return false;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char item[256] = {};
        if (GetMenuStringA(menu, static_cast<UINT>(i), item, sizeof(item), MF_BYPOSITION) > 0 &&
            lstrcmpiA(item, text) == 0) {
            if (position)
                *position = i;
            return true;
        }
    }
    return false;
}

bool AOLFindSubMenu(HMENU menu, const char* text, HMENU* subMenu)
{
    int position = 0;
    if (!AOLFindMenuItemPos(menu, text, &position))
        return false;
    HMENU sub = GetSubMenu(menu, position);
    if (subMenu)
        *subMenu = sub;
    return sub != nullptr;
}

bool AOLFindMenuCommand(HMENU menu, const char* menuText, const char* itemText, UINT* command)
{
    HMENU sub = nullptr;
    int position = 0;
    if (!AOLFindSubMenu(menu, menuText, &sub) || !AOLFindMenuItemPos(sub, itemText, &position))
        return false;
    UINT id = GetMenuItemID(sub, position);
    if (id == 0 || id == static_cast<UINT>(-1))
        return false;
    if (command)
        *command = id;
    return true;
}

bool AOLSignOff()
{
    return SendFrameCommand("Sign &Off", "Sign &Off");
}

bool OpenSignOn()
{
    if (!AOLFindFrame()) {
        ErrorLogPrintf("OpenSignOn: Couldn't find AOL window\n");
        return false;
    }
    return SendFrameCommand("Sign &On", "Sign &On Screen");
}

bool AOLConnect()
{
    if (!OpenSignOn())
        return false;
    HWND frame = AOLFindFrame();
    if (!frame) {
        ErrorLogPrintf("Connect: Couldn't find AOL window\n");
        return false;
    }
    // The sign-on screen needs a moment to build its buttons.
    g_DialWait(2000);
    HWND child = FindDescendantOfClass(frame, "AOL Child", 1);
    HWND icon = FindDescendantOfClass(child, "_AOL_Icon", 4);
    if (!child || !icon)
        return false;
    PostMessageA(child, WM_COMMAND, 0, reinterpret_cast<LPARAM>(icon));
    return true;
}

bool AOLIsSignedOn()
{
    HWND modal = FindWindowA("_AOL_Modal", nullptr);
    if (modal) {
        // A question box of the client (an offer) stands in the way of the sign-on: decline it.
        CEnumWindows finder;
        if (finder.FindChild(modal, "No Thanks", "_AOL_Button", true, 1)) {
            PostMessageA(modal, WM_COMMAND, 0, reinterpret_cast<LPARAM>(finder.GetFound()));
            g_DialWait(2000);
        }
        return false;
    }
    HWND frame = AOLFindFrame();
    if (!frame)
        return false;
    CEnumWindows finder;
    return finder.FindChild(frame, "Welcome, ", "AOL Child", true, 1);
}
