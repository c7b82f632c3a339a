// The string's one dialog routine, kept apart so the string itself needs no system header.
#include <windows.h>

#include "foundation/FlexiString.h"

void CFlexiStringBase::ReadDlgItem(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    const LRESULT length = control ? SendMessageA(control, WM_GETTEXTLENGTH, 0, 0) : 0;
    if (length <= 0) {
        Assign("");
        return;
    }
    char* buffer = Reserve(static_cast<uint32_t>(length) + 1);
    if (!buffer) return;
    const LRESULT got = SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(length) + 1, reinterpret_cast<LPARAM>(buffer));
    buffer[got >= 0 && got <= length ? got : length] = '\0';
}
