/*
 * Shows tips one at a time in a modal dialog and keeps the place between runs. ShowTipOfTheDay
 * reads the stored index and flag, runs the dialog and stores both back. DialogProc steps the
 * index on each button, CurrentText brings an index outside the list back to 0, and Paint draws
 * the panel, picture and text at the places of the template's controls. The object reaches
 * DialogProc through the lParam of WM_INITDIALOG and is kept in DWLP_USER for later messages.
 */
#include "app/TipOfTheDay.h"

#include "app/res/ChromeIds.h"
#include "foundation/DialogUtils.h"
#include "foundation/settings/Config.h"

const std::vector<std::string>& TipTexts()
{
    // Built on the first call and kept until the program ends, so the reference that CTipOfTheDay
    // borrows stays valid while its dialog runs.
    static const std::vector<std::string> tips = {
        "Alt-A opens the folder where your downloaded files are stored.",
        "To easily download all segments of a .rar set, right-click one file then click \"Download Similar\".",
        "To match all files in the current search range, enter a single * in the search field.",
        "Right-click the Search button for additional commands.",
        "NZB files allow you to search without downloading headers.  Right-click the Search button to perform an NZB "
        "search.",
        "The small button to the right of the newsgroup name allows you to view and edit newsgroup descriptions online.",
        "Apples AND Oranges matches only the subjects that contain both words.  Apples OR Oranges matches subjects "
        "containing either word.",
        "A blank search or filter rule doesn't match anything.",
        "Pellwick doesn't install adult newsgroups by default.  To get the full, uncensored list, enable the \"Download "
        "entire list\" option on the Newsgroups tab in the Settings, then click the Newsgroups toolbar button.",
        "The search string (Apples OR Pears) AND NOT Oranges is the same as (Apples | Pears) && !Oranges",
        "In the results list, a full green disk means the file is complete.  A broken green disk means the file is "
        "incomplete and requires File | Dr. Partwell to assemble.  A broken red disk means the file is too damaged to "
        "view.",
        "To modify your current group list while in a search session, right-click the newsgroup name above the results "
        "list.",
        "Press Alt-R in a search session to make the results list larger or smaller.",
        "In a search string, words separated by spaces are treated as if they were separated by OR.",
        "To download to a specific folder, select the files in the results list, right-click, then click \"Download to "
        "Folder...\"",
        "Right-click the Refresh button to search the cache without reconnecting to the server.",
        "To view an mpg movie before it's completely downloaded, decode the file with File | Dr. Partwell.  Be sure the "
        "Replace option on the File tab in the Settings is enabled so the download continues.",
        "Get the latest beta with new features and bug fixes from Help | Upgrades && Betas",
        "Pellwick automatically blocks .exe files.   You can modify or disable this feature at Settings | Search "
        "Strings | Filename Filter.",
        "Right-click a subject and click Force Download to override the history and overwrite options.",
        "To import an NZB file, start a search session, click the Queue tab, right-click, then click Load from NZB "
        "file.  Click Go on the Progress tab to start downloading.",
        "The Parts folder temporarily holds downloaded files until they're complete.  If the complete file is "
        "unavailable, you can try to assemble it anyway with File | Dr. Partwell",
        "Right-click a subject and click Download Now to download the file ahead of all other items.",
        "You can search the Pellwick message board (Help | Message Board) for solutions to many common problems.",
        "To create a separate folder for each newsgroup, load your list into the group list editor, click Advanced, "
        "then check \"Create subfolders for newsgroups\"",
        "Right-click the Queue to save/load or to rearrange the download order.",
        "To make a copy of a group list from the group list editor, right-click, click Save As and give the list a new "
        "name.",
    };
    return tips;
}

namespace {

RECT ChildRect(HWND dialog, int id)
{
    // A control that is not in the dialog yields an empty rectangle at 0, 0 instead of
    // uninitialised edges.
    RECT r = {};
    if (HWND child = GetDlgItem(dialog, id))
        ClientRectOfChild(dialog, child, &r);
    return r;
}

HFONT MakeFont(const char* face, int height, int weight)
{
    // The negative height asks for the character height without internal leading. The caller owns
    // the font and must delete it.
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

} // namespace

std::string CTipOfTheDay::CurrentText()
{
    // The reset is written to m_index and not just used for this call, so later steps count on
    // from 0: with 3 tips, index 3 becomes 0 and the next step gives 1. An empty list also ends up
    // with index 0, and the fallback text below keeps it from being indexed.
    if (m_index < 0 || m_index >= static_cast<int>(m_tips.size()))
        m_index = 0;
    return m_tips.empty() ? std::string("No tips available.") : m_tips[static_cast<size_t>(m_index)];
}

INT_PTR CTipOfTheDay::DoModal(HWND owner)
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TIPOFTHEDAY), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void CTipOfTheDay::Paint(HWND dialog)
{
    const std::string text = CurrentText();
    SetDlgItemTextA(dialog, IDC_TIP_TEXT, text.c_str());
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT frame = ChildRect(dialog, IDC_TIP_FRAME);
    RECT picture = ChildRect(dialog, IDC_TIP_PICTURE);
    RECT textArea = ChildRect(dialog, IDC_TIP_TEXT);
    // The panel lies one pixel inside the frame, so the frame's border is not painted over. For a
    // frame from 10 to 300 across and text starting at 90, the panel spans 11 to 299 and the strip
    // 11 to 80.
    RECT panel = {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    FillRect(dc, &panel, GetSysColorBrush(COLOR_WINDOW));
    RECT strip = {panel.left, panel.top, textArea.left - 10, panel.bottom};
    // Text placed close to the panel's left edge would give the strip no width or a negative one;
    // it is then left out.
    if (strip.right > strip.left) FillRect(dc, &strip, GetSysColorBrush(COLOR_APPWORKSPACE));
    if (HBITMAP bulb = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_TIPBULB))) {
        BITMAP info;
        GetObjectA(bulb, sizeof info, &info);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ oldBitmap = SelectObject(mem, bulb);
        // The bitmap's white background takes the strip's colour.
        HBRUSH brush = GetSysColorBrush(COLOR_APPWORKSPACE);
        HGDIOBJ oldBrush = SelectObject(mem, brush);
        // Only white connected to the top left pixel is filled, so white enclosed within the
        // picture stays white. The fill changes just the copy loaded for this paint.
        ExtFloodFill(mem, 0, 0, RGB(255, 255, 255), FLOODFILLSURFACE);
        // The brush belongs to the system, so it is deselected but not deleted.
        SelectObject(mem, oldBrush);
        BitBlt(dc, picture.left, picture.top, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before DeleteObject, which fails on a bitmap that is
        // still selected.
        SelectObject(mem, oldBitmap);
        DeleteDC(mem);
        DeleteObject(bulb);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    HFONT heading = MakeFont("Times", 22, FW_BOLD);
    HFONT body = MakeFont("Arial", 16, FW_NORMAL);
    HGDIOBJ oldFont = SelectObject(dc, heading);
    RECT headingRect = {textArea.left, picture.top, panel.right - 4, textArea.top};
    DrawTextA(dc, "Did you know...", -1, &headingRect, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
    SelectObject(dc, body);
    // DT_NOPREFIX is not set, so DrawText reads & as a prefix character and shows && in a tip as a
    // single &.
    DrawTextA(dc, text.c_str(), -1, &textArea, DT_WORDBREAK | DT_LEFT);
    // Putting the old font back releases the last of the two new ones, so both can be deleted.
    SelectObject(dc, oldFont);
    DeleteObject(heading);
    DeleteObject(body);
    EndPaint(dialog, &ps);
}

INT_PTR CALLBACK CTipOfTheDay::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the object. A dialog gets messages such as WM_SETFONT
    // before that, hence the tests of self below.
    auto* self = reinterpret_cast<CTipOfTheDay*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        self = reinterpret_cast<CTipOfTheDay*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        CenterWindowOver(dialog, GetDesktopWindow());
        CheckDlgButton(dialog, IDC_TIP_SHOWATSTART, self->m_showAtStart ? BST_CHECKED : BST_UNCHECKED);
        self->m_toolTip.Create(dialog, 0);
        SetDlgItemTextA(dialog, IDC_TIP_TEXT, self->CurrentText().c_str());
        return TRUE;
    case WM_PAINT:
        if (!self) return FALSE;
        self->Paint(dialog);
        return TRUE;
    case WM_COMMAND:
        if (!self || self->m_closing) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_TIP_NEXT:
            ++self->m_index;
            // Called for its side effect of wrapping the index at once; the text is fetched again
            // by Paint when the invalidated dialog is redrawn.
            self->CurrentText();
            InvalidateRect(dialog, nullptr, TRUE);
            return TRUE;
        case IDOK:
            // OK alone takes over the check box. Cancel leaves the flag as it was, but still moves
            // on to the next tip.
            self->m_showAtStart = IsDlgButtonChecked(dialog, IDC_TIP_SHOWATSTART) == BST_CHECKED;
            // The index is not wrapped here. Closing on the last of 3 tips leaves 3, which is
            // stored as it is and becomes 0 when CurrentText runs the next time the dialog opens.
            ++self->m_index;
            self->m_closing = true;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            ++self->m_index;
            self->m_closing = true;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

void ShowTipOfTheDay(HWND mainWnd)
{
    // A stored number too large for the list, or negative as an int, is harmless because
    // CurrentText resets it. If the dialog cannot be made, neither value changes and the same ones
    // are stored again.
    CTipOfTheDay tips(TipTexts(), static_cast<int>(GetTipNum()), GetShowTips() != 0);
    tips.DoModal(mainWnd);
    SetTipNum(static_cast<uint32_t>(tips.GetIndex()));
    SetShowTips(tips.GetShowAtStart() ? 1 : 0);
}
