// Dialog and control utilities on real windows: control texts, centring, style bits,
// list-view rows and column layouts in the registry, combo boxes of file names, the
// folder browser, and the font rule of dialogs made from template resources.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DialogUtils.h"
#include "support/TestSupport.h"

namespace {

const int kEdit = 1001;
const int kList = 1002;
const int kCombo = 1003;

// Hidden frame with an edit field, a report list and a combo box as its children. The functions
// under test get the frame and a control id, or the list's own handle, while the helpers here set
// up and read back control state by plain messages.
class ControlsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        HINSTANCE inst = GetModuleHandleA(nullptr);
        m_frame = CreateWindowExA(0, "STATIC", "controls", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                  inst, nullptr);
        m_edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 200, 20, m_frame,
                                 (HMENU)(INT_PTR)kEdit, inst, nullptr);
        SendMessageA(m_edit, EM_SETLIMITTEXT, 100000, 0);
        // Report style is needed for the column widths and order that the layout tests save and
        // restore.
        m_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 30, 500, 200, m_frame,
                                 (HMENU)(INT_PTR)kList, inst, nullptr);
        m_combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 240, 200, 200,
                                  m_frame, (HMENU)(INT_PTR)kCombo, inst, nullptr);
        ASSERT_TRUE(m_frame && m_edit && m_list && m_combo);
    }
    // The controls are children of the frame and are destroyed with it.
    void TearDown() override { DestroyWindow(m_frame); }
    void SetEdit(const std::string& text) { SetWindowTextA(m_edit, text.c_str()); }
    // Widths are 50, 51, 52 and so on, so that no two columns start out alike.
    void AddColumns(int n)
    {
        for (int i = 0; i < n; ++i) {
            LVCOLUMNA c = {};
            c.mask = LVCF_WIDTH | LVCF_TEXT;
            c.cx = 50 + i;
            c.pszText = const_cast<char*>("col");
            SendMessageA(m_list, LVM_INSERTCOLUMNA, i, (LPARAM)&c);
        }
    }
    // Appends rows without text, with the row number as lParam. The position comes from iItem;
    // wParam of the message stays 0.
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            LVITEMA it = {};
            it.mask = LVIF_PARAM;
            it.iItem = i;
            it.lParam = i;
            SendMessageA(m_list, LVM_INSERTITEMA, 0, (LPARAM)&it);
        }
    }
    // Returns just the selected and focused bits, so tests can compare the result with an exact
    // value.
    UINT State(int i) { return (UINT)SendMessageA(m_list, LVM_GETITEMSTATE, i, LVIS_SELECTED | LVIS_FOCUSED); }
    // Sets both bits from state: a bit that is missing there is cleared, since the mask names
    // both.
    void SetState(int i, UINT state)
    {
        LVITEMA it = {};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        it.state = state;
        SendMessageA(m_list, LVM_SETITEMSTATE, i, (LPARAM)&it);
    }
    int Width(int col) { return (int)SendMessageA(m_list, LVM_GETCOLUMNWIDTH, col, 0); }
    // Element i is the column shown at position i, so {2, 0, 1} means column 2 stands leftmost. n
    // has to be the number of columns in the list.
    std::vector<int> Order(int n)
    {
        std::vector<int> o(n);
        SendMessageA(m_list, LVM_GETCOLUMNORDERARRAY, n, (LPARAM)o.data());
        return o;
    }
    HWND m_frame = nullptr, m_edit = nullptr, m_list = nullptr, m_combo = nullptr;
};

} // namespace

TEST_F(ControlsWindow, ReadsControlTextsInEveryForm)
{
    // DialogItemText frees the text the pointer holds before it stores a new one, so the first
    // text has to come from malloc; a literal would not do.
    char* text = static_cast<char*>(malloc(8));
    strcpy(text, "old");
    SetEdit("");
    DialogItemText(m_frame, &text, kEdit);
    EXPECT_EQ(text, nullptr);   // empty control: the old text freed, none given
    SetEdit("hello");
    DialogItemText(m_frame, &text, kEdit);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello");
    // A missing control is treated like an empty one. It frees "hello" and leaves null, so nothing
    // remains for the test to free.
    DialogItemText(m_frame, &text, 4242);   // no such control
    EXPECT_EQ(text, nullptr);

    // The old content shows that a missing control clears the string instead of leaving it alone.
    std::string s = "stale";
    DialogItemString(m_frame, s, 4242);
    EXPECT_EQ(s, "");
    DialogItemString(m_frame, s, kEdit);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(DialogItemToString(m_frame, kEdit), "hello");
    EXPECT_EQ(DialogItemToString(m_frame, 4242), "");

    std::string got = "unset";
    EXPECT_TRUE(GetDlgItemTextAlloc(m_frame, kEdit, [&](const char* t) { got = t; }));
    EXPECT_EQ(got, "hello");
    // The callback runs for a missing control too, with an empty text: got held "hello" before
    // this call.
    EXPECT_TRUE(GetDlgItemTextAlloc(m_frame, 4242, [&](const char* t) { got = t; }));
    EXPECT_EQ(got, "");

    // 1022 and 1023 stand on either side of the change from local to allocated buffer. The
    // starting "x" makes sure that length 0 really overwrites the output.
    for (int len : {0, 1022, 1023, 5000}) {   // local buffer up to 1022, allocated above
        std::string want(len, 'k');
        SetEdit(want);
        std::string out = "x";
        EXPECT_TRUE(GetListItemText(m_frame, kEdit, out));
        EXPECT_EQ(out, want) << len;
    }

    // Text that is no number and empty text both read as 0, so a caller cannot tell them from a
    // typed 0. The last row is the largest int.
    struct {
        const char* text;
        int value;
    } numbers[] = {{"-42", -42}, {"17", 17}, {"abc", 0}, {"", 0}, {"2147483647", 2147483647}};
    for (auto& n : numbers) {
        SetEdit(n.text);
        EXPECT_EQ(GetDlgItemIntSigned(m_frame, kEdit), n.value) << n.text;
    }
}

// Left is the reference's left plus half the difference in width, and top likewise. Case 1: 100 +
// (400 - 100) / 2 = 250 and 100 + (300 - 50) / 2 = 225. Case 2: (101 - 200) / 2 = -49, where
// rounding down would give -50. Case 3: -300 + (200 - 50) / 2 = -225, so a place off the screen is
// kept.
TEST_F(ControlsWindow, CentresOverTheReferenceWithoutClamping)
{
    struct {
        RECT ref;
        int w, h;
        int left, top;
    } cases[] = {
        {{100, 100, 500, 400}, 100, 50, 250, 225},
        {{0, 0, 101, 101}, 200, 200, -49, -49},    // truncated toward zero
        {{-300, -300, -100, -100}, 50, 50, -225, -225},
    };
    HINSTANCE inst = GetModuleHandleA(nullptr);
    for (auto& c : cases) {
        HWND ref = CreateWindowExA(0, "STATIC", "", WS_POPUP, c.ref.left, c.ref.top, c.ref.right - c.ref.left,
                                   c.ref.bottom - c.ref.top, nullptr, nullptr, inst, nullptr);
        HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, c.w, c.h, nullptr, nullptr, inst, nullptr);
        // The reference comes first here, but second in CenterWindowOver below; swapping them
        // would move the wrong window.
        CenterChildWindow(ref, w);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right - r.left, c.w);
        CenterWindowOver(w, ref);
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, c.left);
        DestroyWindow(w);
        DestroyWindow(ref);
    }
    // The rectangle is in client coordinates of the frame, so it repeats the position and size
    // SetUp gave the list: left 0, top 30, right 0 + 500.
    RECT rc;
    ClientRectOfChild(m_frame, m_list, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.right, 500);
}

// The second argument holds the bits to clear and the third the bits to set. The result is true
// when the style changed, so setting a bit that is already there gives false.
TEST_F(ControlsWindow, StyleBitsAreWrittenOnlyWhenTheyChange)
{
    EXPECT_FALSE(SetWindowStyleBits(m_edit, 0, WS_CHILD));   // already set
    EXPECT_TRUE(SetWindowStyleBits(m_edit, 0, ES_READONLY | WS_TABSTOP));
    EXPECT_TRUE(GetWindowLongPtrA(m_edit, GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(SetWindowStyleBits(m_edit, WS_TABSTOP, 0));
    EXPECT_FALSE(GetWindowLongPtrA(m_edit, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ControlsWindow, MovesRowsWithTheirStateAndRefusesBadIndexes)
{
    AddColumns(1);
    AddRows(4);
    SetState(1, LVIS_SELECTED | LVIS_FOCUSED);
    // Refused are a move onto itself, negative indexes, and index 4, one past the last of four
    // rows. After each refusal the row count and the state of row 1 must be as before.
    struct {
        int from, to;
    } bad[] = {{2, 2}, {-1, 2}, {2, -1}, {4, 1}, {1, 4}};
    for (auto& b : bad) {
        EXPECT_FALSE(ListViewMoveItem(m_list, b.from, b.to)) << b.from << "->" << b.to;
        EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0), 4);
        EXPECT_EQ(State(1), (UINT)(LVIS_SELECTED | LVIS_FOCUSED));
    }
    // Rows 2 and 3 close up to 1 and 2, and the moved row lands at 3 with its selection and focus.
    // Row 1 is then the former row 2, which had neither.
    EXPECT_TRUE(ListViewMoveItem(m_list, 1, 3));
    EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(State(3), (UINT)(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(State(1), 0u);

    EXPECT_TRUE(ListViewSelectAll(m_list));
    // Tests the selected bit alone, because the focus bit may still be set on one of the rows.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(State(i) & LVIS_SELECTED) << i;
}

TEST_F(ControlsWindow, ColumnLayoutsRoundTripThroughTheRegistry)
{
    char path[96];
    // The process id in the key name keeps test runs going on at the same time from overwriting
    // each other's values.
    snprintf(path, sizeof(path), "Software\\PellwickTest\\Columns-%lu", GetCurrentProcessId());
    AddColumns(3);
    SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 0, 120);
    SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 2, 33);
    int order[3] = {2, 0, 1};
    SendMessageA(m_list, LVM_SETCOLUMNORDERARRAY, 3, (LPARAM)order);
    // Two values are written under the key: the prefix plus "w" for the widths and plus "o" for
    // the order. Each is a binary array of one 4-byte int per column, so three columns take 12
    // bytes.
    ASSERT_TRUE(SaveListColumns(m_list, 3, path, "listsearch"));

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "listsearchw", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(size, 12u);
    ASSERT_EQ(RegQueryValueExA(key, "listsearcho", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);

    // Scramble the list, then restore.
    SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 0, 10);
    // Different widths and the plain order are set first, so that the values read afterwards can
    // only come from the registry.
    SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 2, 10);
    int plain[3] = {0, 1, 2};
    SendMessageA(m_list, LVM_SETCOLUMNORDERARRAY, 3, (LPARAM)plain);
    EXPECT_TRUE(LoadListColumns(m_list, 3, path, "listsearch"));
    EXPECT_EQ(Width(0), 120);
    EXPECT_EQ(Width(2), 33);
    EXPECT_EQ(Order(3), (std::vector<int>{2, 0, 1}));

    // A width value of the wrong size is ignored; the order still applies.
    RegSetValueExA(key, "listsearchw", 0, REG_BINARY, (const BYTE*)"\x05\0\0\0\x06\0\0\0", 8);
    SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 0, 10);
    SendMessageA(m_list, LVM_SETCOLUMNORDERARRAY, 3, (LPARAM)plain);
    // Eight bytes do not fit three columns, so width 10 stays. The call still returns true,
    // because its result follows the order value.
    EXPECT_TRUE(LoadListColumns(m_list, 3, path, "listsearch"));
    EXPECT_EQ(Width(0), 10);
    EXPECT_EQ(Order(3), (std::vector<int>{2, 0, 1}));

    // Without a well-sized order value: false.
    RegSetValueExA(key, "listsearcho", 0, REG_BINARY, (const BYTE*)"\x01\0\0\0", 4);
    // Four bytes instead of 12 make the order unusable; under the other prefix neither value
    // exists.
    EXPECT_FALSE(LoadListColumns(m_list, 3, path, "listsearch"));
    EXPECT_FALSE(LoadListColumns(m_list, 3, path, "otherprefix"));
    // The handle is closed before the key is deleted together with its values.
    RegCloseKey(key);
    RegDeleteTreeA(HKEY_CURRENT_USER, path);
}

TEST_F(ControlsWindow, FillsAComboBoxWithTheNamesAPatternMatches)
{
    pwtest::TempDir dir;
    for (const char* n : {"a.lst", "b.lst", "c.txt"}) pwtest::WriteFileBytes(dir / n, "x");
    CreateDirectoryA((dir / "folder.lst").c_str(), nullptr);
    // An entry left from before shows that the box is emptied before it is filled.
    SendMessageA(m_combo, CB_ADDSTRING, 0, (LPARAM) "stale");
    // Three matches: a.lst, b.lst and the folder folder.lst, since folders count as well; c.txt
    // does not fit the pattern.
    EXPECT_EQ(FillComboWithFiles(m_frame, kCombo, (dir / "*.lst").c_str()), 3);
    EXPECT_EQ(SendMessageA(m_combo, CB_GETCOUNT, 0, 0), 3);
    // A start index of -1 searches the whole list from its beginning.
    EXPECT_NE(SendMessageA(m_combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "folder.lst"), CB_ERR);
    EXPECT_EQ(SendMessageA(m_combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "stale"), CB_ERR);
    // A pattern without matches returns 0 and still removes the earlier entries.
    EXPECT_EQ(FillComboWithFiles(m_frame, kCombo, (dir / "*.none").c_str()), 0);
    EXPECT_EQ(SendMessageA(m_combo, CB_GETCOUNT, 0, 0), 0);
}

namespace {
// Waits for the folder browser of this process, reads whether the expected title text is
// on it, then presses the given button.
struct BrowserDriver {
    // The title and the button are given by position in the braces at the start of each test, so
    // their order here matters.
    std::string title;
    WORD button;
    bool sawTitle = false;
    bool found = false;
    // Sets sawTitle if a child's text equals the title, and returns TRUE to go on to the next
    // child. GetWindowTextA within one process sends a message to the thread owning the window;
    // that thread is inside the dialog's message loop and can answer.
    static BOOL CALLBACK FindChildText(HWND h, LPARAM p)
    {
        auto* self = reinterpret_cast<BrowserDriver*>(p);
        char text[256] = "";
        GetWindowTextA(h, text, sizeof(text));
        if (self->title == text) self->sawTitle = true;
        return TRUE;
    }
    // "#32770" is the window class of system dialogs. The process id keeps out other programs'
    // dialogs and the visibility test one that is still being built. TRUE continues the
    // enumeration, FALSE ends it once the button is pressed.
    static BOOL CALLBACK FindDialog(HWND h, LPARAM p)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        char cls[16] = "";
        GetClassNameA(h, cls, sizeof(cls));
        if (pid != GetCurrentProcessId() || strcmp(cls, "#32770") != 0 || !IsWindowVisible(h)) return TRUE;
        auto* self = reinterpret_cast<BrowserDriver*>(p);
        Sleep(300);   // let the dialog take the initial selection
        EnumChildWindows(h, &FindChildText, p);
        self->found = true;
        // Posted and not sent, so this thread does not wait while the dialog handles the click and
        // closes.
        PostMessageA(h, WM_COMMAND, MAKEWPARAM(self->button, BN_CLICKED), 0);
        return FALSE;
    }
    // Looks for the dialog every 50 ms and gives up after 200 rounds, about 10 seconds of
    // sleeping.
    void Run()
    {
        for (int i = 0; i < 200 && !found; ++i) {
            Sleep(50);
            EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(this));
        }
    }
};
} // namespace

TEST(BrowseForFolder, ShowsTheDefaultTitleAndCancelKeepsTheFolder)
{
    // The folder browser uses COM, which has to be initialised on the thread that shows the
    // dialog.
    CoInitialize(nullptr);
    BrowserDriver driver{"Select a Folder and Click OK", IDCANCEL};
    // BrowseForFolder does not return until the dialog closes, so the button must be pressed from
    // a second thread started beforehand.
    std::thread t([&] { driver.Run(); });
    std::string folder = "C:\\windows";
    EXPECT_FALSE(BrowseForFolder(nullptr, folder, ""));
    // The driver's fields are plain members written by the other thread; joining first makes
    // reading them below well defined.
    t.join();
    EXPECT_TRUE(driver.found);
    EXPECT_TRUE(driver.sawTitle);
    EXPECT_EQ(folder, "C:\\windows");
    CoUninitialize();
}

TEST(BrowseForFolder, OkReturnsTheFolderSelectedAtTheStart)
{
    CoInitialize(nullptr);
    BrowserDriver driver{"Pick the download folder", IDOK};
    std::thread t([&] { driver.Run(); });
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string folder = windows;
    // Nothing is selected by hand, so the folder that comes back is the one passed in as the
    // starting selection.
    EXPECT_TRUE(BrowseForFolder(nullptr, folder, "Pick the download folder"));
    t.join();
    EXPECT_TRUE(driver.sawTitle);
    // Windows paths ignore case, and the dialog may return the path in a different spelling from
    // the one given.
    EXPECT_EQ(_stricmp(folder.c_str(), windows), 0) << folder << " vs " << windows;
    CoUninitialize();
}

namespace {

// TRUE for WM_INITDIALOG lets the system set the default focus; 0 for other messages leaves them
// to the default handling.
INT_PTR CALLBACK NoProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Turns the font's pixel height back into points as height * 72 / dpi. A negative lfHeight is the
// character height, so its sign is dropped. MulDiv rounds, which undoes the rounding to pixels: 10
// points at 96 dpi is a height of 13, and 13 * 72 / 96 = 9.75 gives 10.
int PointSizeOf(HWND dialog)
{
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    LOGFONTA lf = {};
    GetObjectA(font, sizeof(lf), &lf);
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, dpi);
}

// One template resource with the sizes asked for and the point size expected on either kind of
// display. A run checks one of the last two numbers, depending on the display it runs on.
struct FontCase {
    int resource;
    int minPt, preferredPt;
    bool keepFont;
    int onLarge, onSmall;   // expected point size on a display of 600+ and under 600
};

class DialogFont : public ::testing::TestWithParam<FontCase> {};

} // namespace

TEST(DialogFont, TheDisplayIsTheHeightThisRunIsFor)
{
    const char* expect = getenv("PW_EXPECT_DISPLAY_HEIGHT");
    // The height check needs a display set up for it, so it is skipped unless the environment
    // names the expected height.
    if (!expect) GTEST_SKIP() << "run without an expected display height";
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), atoi(expect));
    EXPECT_EQ(IsDisplayHeightAtLeast600(), atoi(expect) >= 600);
}

TEST_P(DialogFont, FollowsTheFontSizeRuleForThisDisplay)
{
    const FontCase c = GetParam();
    HWND dlg = LoadDialogFromResource(GetModuleHandleA(nullptr), c.resource, nullptr, &NoProc, 0, c.minPt,
                                      c.preferredPt, c.keepFont);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(PointSizeOf(dlg), IsDisplayHeightAtLeast600() ? c.onLarge : c.onSmall);
    DestroyWindow(dlg);
}

// On a small display the template keeps its own size, 8 points for 101 and 102 and 7 for 103. On a
// large one it grows to the preferred 10 unless the font is to be kept; for 103 the preferred 6
// lies below the minimum, so the minimum 8 applies.
INSTANTIATE_TEST_SUITE_P(Templates, DialogFont,
                         ::testing::Values(FontCase{101, 8, 10, false, 10, 8},   // extended
                                           FontCase{102, 8, 10, false, 10, 8},   // standard
                                           FontCase{101, 8, 10, true, 8, 8},     // "nofont"
                                           FontCase{103, 8, 6, false, 8, 7},     // up to the minimum
                                           FontCase{101, 8, 8, false, 8, 8}));

// No resource has the id 999, and the failure is reported as a null handle.
TEST(DialogFont, AMissingTemplateGivesNoWindow)
{
    EXPECT_EQ(LoadDialogFromResource(GetModuleHandleA(nullptr), 999, nullptr, &NoProc, 0, 8, 10, false),
              nullptr);
}

TEST(DialogTemplateFont, FindsThePointSizeBehindMenuClassAndTitle)
{
    // Appends a text as 16-bit little-endian characters with a 16-bit zero at the end, the form
    // dialog templates use.
    auto u16 = [](std::vector<unsigned char>& v, const char* s) {
        for (; *s; ++s) v.insert(v.end(), {(unsigned char)*s, 0});
        v.insert(v.end(), {0, 0});
    };
    // Standard header (18 bytes), menu as an ordinal, class as a text, a title, 9 points.
    std::vector<unsigned char> standard(18, 0);
    // A first word of 0xFFFF marks an ordinal: the next word is the menu's number, not text.
    standard.insert(standard.end(), {0xFF, 0xFF, 0x05, 0x00});
    u16(standard, "MyClass");
    u16(standard, "Title");
    // 18 bytes of header, 4 of menu, 16 for "MyClass" and 12 for "Title", terminators included,
    // put the point size at offset 50. The function returns that offset and changes the size in
    // place, from 9 to the preferred 11.
    size_t at = standard.size();
    standard.insert(standard.end(), {9, 0});
    EXPECT_EQ(AdjustDialogTemplateFont(standard.data(), standard.size(), true, 8, 11, false), (int)at);
    EXPECT_EQ(standard[at], 11);

    // Extended header (second word 0xFFFF, 26 bytes), menu text, class ordinal, empty title.
    std::vector<unsigned char> ext = {1, 0, 0xFF, 0xFF};
    ext.resize(26, 0);
    u16(ext, "M");
    ext.insert(ext.end(), {0xFF, 0xFF, 0x20, 0x00});
    u16(ext, "");
    // Here the offset is 36: 26 bytes of header, 4 for "M", 4 for the class ordinal and 2 for the
    // empty title.
    at = ext.size();
    ext.insert(ext.end(), {12, 0});
    EXPECT_EQ(AdjustDialogTemplateFont(ext.data(), ext.size(), true, 8, 10, false), (int)at);
    EXPECT_EQ(ext[at], 12);   // above both sizes: unchanged
    ext[at] = 7;
    AdjustDialogTemplateFont(ext.data(), ext.size(), false, 8, 10, false);
    EXPECT_EQ(ext[at], 7);    // small display: unchanged

    // The cut falls after the first letter of the class name (18 + 4 + 2 bytes). Its terminator is
    // never reached within the given size, so the result is -1 instead of an offset.
    std::vector<unsigned char> cut(standard.begin(), standard.begin() + 24);
    EXPECT_EQ(AdjustDialogTemplateFont(cut.data(), cut.size(), true, 8, 10, false), -1);
}
