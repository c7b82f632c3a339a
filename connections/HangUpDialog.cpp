// The countdown before the line is hung up, with the chance to stay connected. Built from
// a template in memory so the dialler carries its own dialog wherever it is linked.
#include "connections/CRas.h"

#include "foundation/DialogUtils.h"

#include <cstring>
#include <vector>

namespace {

const UINT_PTR kCountdownTimer = 1;

// Builds the dialog template as a run of 16-bit words, appended in the order Windows reads them.
// Get points into the vector, so it is called after the last append, which could move the storage.
class TemplateWriter {
public:
    void Word(WORD w) { m_Data.push_back(w); }
    void DWord(DWORD d)
    {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    // Widens each byte to one UTF-16 unit, which is right for ASCII text, and ends with a zero
    // word.
    void Text(const char* text)
    {
        for (const char* p = text; *p; ++p)
            Word(static_cast<WORD>(static_cast<unsigned char>(*p)));
        Word(0);
    }
    // Each item must start on a DWORD boundary. Header, title and font here take 47 words, so the
    // first item gets one word of padding and starts at word 48.
    void AlignDWord()
    {
        if (m_Data.size() % 2)
            Word(0);
    }
    // A control of a predefined class (0x0080 button, 0x0082 static).
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const char* text)
    {
        AlignDWord();
        DWord(style | WS_CHILD | WS_VISIBLE);
        DWord(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // 0xFFFF says that the next word is a class atom, not the start of a class name.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_Data.data()); }
    // Word 4 is the item count, as style and extended style fill words 0 to 3.
    void PatchCount(WORD count) { m_Data[4] = count; }

private:
    std::vector<WORD> m_Data;
};

struct Countdown {
    int seconds;
};

void ShowCountdown(HWND dialog, int seconds)
{
    char text[64];
    wsprintfA(text, "Hanging up in %d seconds.", seconds);
    SetDlgItemTextA(dialog, IDC_HANGUP_TEXT, text);
}

INT_PTR CALLBACK HangUpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        Countdown* c = reinterpret_cast<Countdown*>(lParam);
        SetTimer(dialog, kCountdownTimer, 1000, nullptr);
        ShowCountdown(dialog, c->seconds);
        CenterWindowOver(dialog, GetDesktopWindow());
        return TRUE;
    }
    case WM_TIMER: {
        Countdown* c = reinterpret_cast<Countdown*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (wParam != kCountdownTimer || !c)
            return FALSE;
        // Started with 2, the first tick shows 1; the second shows 0 and closes with IDOK, the
        // same result as the button.
        if (c->seconds > 0)
            --c->seconds;
        ShowCountdown(dialog, c->seconds);
        if (c->seconds == 0)
            EndDialog(dialog, IDOK);
        return TRUE;
    }
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL too, so they count as Stay Connected.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        KillTimer(dialog, kCountdownTimer);
        return FALSE;
    }
    return FALSE;
}

} // namespace

INT_PTR RunHangUpDialog(HWND owner, int seconds)
{
    TemplateWriter t;
    t.DWord(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.DWord(0);
    t.Word(0);   // item count, patched below
    t.Word(0);
    t.Word(0);
    t.Word(186);
    t.Word(47);
    t.Word(0);   // no menu
    t.Word(0);   // the standard dialog class
    t.Text("Pellwick - Hanging up");
    // Point size and face name are expected here only because DS_SETFONT is set.
    t.Word(8);
    t.Text("MS Shell Dlg");
    t.Item(SS_CENTER, 7, 7, 172, 10, IDC_HANGUP_TEXT, 0x0082, "");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 23, 26, 64, 14, IDOK, 0x0080, "Hang Up Now");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 99, 26, 64, 14, IDCANCEL, 0x0080, "Stay Connected");
    t.PatchCount(3);
    Countdown countdown = {seconds};
    // The call is modal, so the template and the countdown on this stack outlive the dialog.
    return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, HangUpProc,
                                   reinterpret_cast<LPARAM>(&countdown));
}
