#pragma once
// Tooltips for every control of a dialog. The texts are not stored: each tool asks its
// dialog (TTN_GETDISPINFO) when shown. One WH_GETMESSAGE hook per thread relays the
// mouse messages of the registered dialogs' controls to their tooltip windows; it lives
// exactly while at least one such dialog is open.
#include <windows.h>

// The new tooltip window, or null (the dialog then works without tooltips).
HWND AddDialogToolTips(HWND dialog);
// Called when the dialog is destroyed; nothing for a dialog that has no record.
void RemoveDialogToolTips(HWND dialog);

// For tests: the thread's hook use count and whether a hook is installed.
int DialogToolTipHookUses();
bool DialogToolTipHookInstalled();
// The tooltip window a mouse message to this window would be relayed to, or null.
HWND DialogToolTipTargetFor(HWND window);
