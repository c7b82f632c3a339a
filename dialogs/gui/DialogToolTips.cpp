/*
 * Gives a dialog's controls tooltips whose mouse messages arrive through a message hook.
 * AddDialogToolTips creates the tooltip window, registers the child controls, takes one use of the
 * hook and links a record into a list. The hook searches that list for the dialog containing the
 * message's window and relays to its tooltip. RemoveDialogToolTips undoes this for one dialog, and
 * the last removal unhooks. The shared state has no locking, so the calls belong on one thread.
 */
#include "dialogs/gui/DialogToolTips.h"

#include <commctrl.h>

#include <cstring>
#include <new>

namespace {

// Owned by the list, which is linked newest first: next leads to an older record, prev to a newer
// one, and either is null at its end.
struct ToolTipRecord {
    HWND tip;
    HWND dialog;
    HINSTANCE instance;
    ToolTipRecord* next;
    ToolTipRecord* prev;
};

// GUI-thread module state (dialogs with tooltips live on the GUI thread only).
ToolTipRecord* gHead = nullptr;
HHOOK gHook = nullptr;
// One use for each linked record.
int gHookUses = 0;
// These carry the dialog, tooltip and instance to AddChildTool during the enumeration, since its
// own parameter is unused.
HWND gBuildingDialog = nullptr;
HWND gBuildingTip = nullptr;
HINSTANCE gBuildingInstance = nullptr;

ToolTipRecord* FindTarget(HWND window)
{
    if (!window) return nullptr;
    // IsChild accepts descendants at any depth but not the dialog itself, so a mouse message sent
    // to the bare dialog surface finds no record.
    for (ToolTipRecord* r = gHead; r; r = r->next)
        if (IsChild(r->dialog, window)) return r;
    return nullptr;
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The hook rules require a negative code to be passed on without being processed.
    if (code >= 0 && lParam) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        switch (msg->message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            if (ToolTipRecord* r = FindTarget(msg->hwnd)) {
                MSG relay = *msg;
                SendMessageA(r->tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
            }
            break;
        default: break;
        }
    }
    return CallNextHookEx(gHook, code, wParam, lParam);
}

BOOL CALLBACK AddChildTool(HWND child, LPARAM)
{
    if (child == gBuildingTip) return TRUE;
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    // Static labels get no tool. The comparison is case-sensitive, hence the two spellings.
    if (std::strcmp(className, "STATIC") == 0 || std::strcmp(className, "Static") == 0) return TRUE;
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND;
    info.hwnd = gBuildingDialog;
    info.uId = reinterpret_cast<UINT_PTR>(child);
    info.hinst = gBuildingInstance;
    info.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(gBuildingTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    return TRUE;
}

bool TakeHookUse()
{
    if (gHookUses > 0) {
        ++gHookUses;
        return true;
    }
    // With a null module and this thread's id, the hook covers just the calling thread and needs
    // no DLL.
    gHook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    // The count is still 0 after a failure, so the next dialog tries to install the hook again.
    if (!gHook) return false;
    gHookUses = 1;
    return true;
}

void GiveHookUse()
{
    if (gHookUses <= 0) return;
    if (--gHookUses == 0 && gHook) {
        UnhookWindowsHookEx(gHook);
        gHook = nullptr;
    }
}

} // namespace

HWND AddDialogToolTips(HWND dialog)
{
    gBuildingDialog = dialog;
    gBuildingInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    gBuildingTip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, gBuildingInstance, nullptr);
    HWND tip = gBuildingTip;
    if (!tip) return nullptr;
    // Controls created after this call get no tool.
    EnumChildWindows(dialog, AddChildTool, 0);
    gBuildingDialog = nullptr;
    gBuildingTip = nullptr;
    if (!TakeHookUse()) {
        DestroyWindow(tip);
        return nullptr;
    }
    ToolTipRecord* record = new (std::nothrow) ToolTipRecord{tip, dialog, gBuildingInstance, gHead, nullptr};
    if (!record) {
        GiveHookUse();
        DestroyWindow(tip);
        return nullptr;
    }
    if (gHead) gHead->prev = record;
    gHead = record;
    return tip;
}

void RemoveDialogToolTips(HWND dialog)
{
    ToolTipRecord* r = gHead;
    while (r && r->dialog != dialog) r = r->next;
    if (!r) return;
    // Reached only for a dialog with a record, so an unknown dialog cannot use up another one's
    // hook use.
    GiveHookUse();
    // The dialog owns the tooltip window and may already have destroyed it.
    if (IsWindow(r->tip)) DestroyWindow(r->tip);
    if (r->prev) r->prev->next = r->next;
    else gHead = r->next;
    if (r->next) r->next->prev = r->prev;
    delete r;
}

int DialogToolTipHookUses() { return gHookUses; }
bool DialogToolTipHookInstalled() { return gHook != nullptr; }

HWND DialogToolTipTargetFor(HWND window)
{
    ToolTipRecord* r = FindTarget(window);
    return r ? r->tip : nullptr;
}
