/*
 * Runs a modal one-line prompt and hands the typed text back through the object that opened it.
 * DoModal stores the caption and passes its own pointer as the creation parameter; DialogProc
 * keeps that pointer in DWLP_USER so that later messages find the object. OK copies the edit
 * control into m_text before the dialog ends, so the caller can read it once DoModal has returned.
 */
#include "dialogs/lists/CTextInput.h"

#include "dialogs/res/ListDialogIds.h"
#include "foundation/DialogUtils.h"

INT_PTR CTextInput::DoModal(HWND parent, const char* caption)
{
    m_caption = caption && *caption ? caption : "Input";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_TEXT_INPUT), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CTextInput::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CTextInput*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        self->m_hWnd = dialog;
        SetWindowTextA(dialog, self->m_caption.c_str());
        HWND parent = GetParent(dialog);
        CenterWindowOver(dialog, parent ? parent : GetDesktopWindow());
        return TRUE;
    }
    // Null for messages that arrive before WM_INITDIALOG, such as WM_SETFONT, or after WM_DESTROY;
    // they get default handling.
    auto* self = reinterpret_cast<CTextInput*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!self)
        return FALSE;
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            self->m_text = DialogItemToString(dialog, IDC_TEXT_INPUT_EDIT);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Cancel leaves m_text alone, so text from an earlier OK on the same object survives.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}
