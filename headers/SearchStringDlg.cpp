// The dialog side of search expressions: reading and writing a control's text and
// checking it with a message box that points at the first error.
#include <windows.h>

#include <new>

#include "foundation/MessageBoxHook.h"
#include "headers/SearchString.h"

// False leaves the old expression in place, because SetText runs only once the buffer exists.
bool SearchString::SetFromDlgItem(HWND dialog, int id)
{
    int length = GetWindowTextLengthA(GetDlgItem(dialog, id));
    if (length < 0)
        length = 0;
    char* buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (buffer == nullptr)
        return false;
    // Leaves an empty string to compile if the control's text cannot be fetched.
    buffer[0] = '\0';
    GetDlgItemTextA(dialog, id, buffer, length + 1);
    SetText(buffer);
    delete[] buffer;
    return true;
}

bool SearchString::ToDlgItem(HWND dialog, int id) const
{
    // Without an expression GetText() gives "", which empties the control.
    SetDlgItemTextA(dialog, id, GetText());
    return true;
}

int CheckSearchDlgItem(HWND dialog, int id, const char* caption)
{
    SetSearchErrorCode(0);
    SetSearchErrorPosition(0);
    int length = GetWindowTextLengthA(GetDlgItem(dialog, id));
    if (length < 0)
        length = 0;
    char* buffer = new (std::nothrow) char[static_cast<size_t>(length) + 2];
    if (buffer == nullptr) {
        PWMessageBox(nullptr, "Out of memory", nullptr, MB_OK);
        return 0;
    }
    buffer[0] = '\0';
    GetDlgItemTextA(dialog, id, buffer, length + 1);
    {
        // Compiled only for the error it records in this thread; the nodes are dropped at the
        // closing brace.
        SearchExpression expression;
        expression.Compile(buffer);
    }
    delete[] buffer;
    // The same value as the OK button, so good text and an error the user accepts look alike to
    // the caller.
    if (GetSearchErrorCode() == 0)
        return 1;
    // MB_DEFBUTTON2 makes Cancel the default button.
    return PWMessageBox(dialog, GetSearchErrorText(),
                        caption != nullptr ? caption : "Search/Filter Error",
                        MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
}
