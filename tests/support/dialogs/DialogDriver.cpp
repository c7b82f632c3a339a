/*
 * Runs test scripts against modal windows on the test's own thread. RunModal sets a thread timer
 * and calls the function that opens the window; that window's message loop then fires the timer,
 * which finds the new dialog and runs the script in it. A second timer cancels a window the script
 * left open. DialogDriver does its work by window messages and pumps after actions so that posted
 * work is handled. The recorders swap in hooks that append to shared lists, and the last functions
 * reset and read the global settings document.
 */
#include "support/dialogs/DialogDriver.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <mutex>

#include "dialogs/gui/HelpTopic.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/xml/XmlNode.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"

namespace pwtest {

namespace {

const int kApplyButtonId = 0x3021;

// The state of one RunModal call, living on that call's stack. The timer callbacks reach it
// through gModal and gLeftOpenRuns, so both must let go of it before RunModal returns.
struct ModalScript {
    const std::function<void(HWND)>* script;
    HWND window;
    bool ran;
    bool leftOpen;
    // The dialogs already on the screen when the run began (an outer run's sheet): the
    // script's window is a new one, never one of these.
    std::vector<HWND> earlier;
    UINT_PTR leftOpenTimer;
    int closeAttempts;  // cancels sent; past a few the window is destroyed
};
// The innermost run. RunModal saves and restores it, so a script may start another run.
ModalScript* gModal = nullptr;
// Every run whose left-open timer is set, found by the timer's id: an inner run may be
// the current one when an outer run's timer fires.
std::vector<ModalScript*> gLeftOpenRuns;

// Travels through EnumThreadWindows as its LPARAM; found stays null when no window matches.
struct DialogSearch {
    const std::vector<HWND>* skip;
    HWND found;
};

// Stops the enumeration, by returning FALSE, at the first visible, non-child window of the dialog
// class that is not in skip. Property sheet frames have this class too. A class name too long for
// the buffer is cut to 15 characters and cannot match.
BOOL CALLBACK FindDialogWindow(HWND window, LPARAM out)
{
    DialogSearch* search = reinterpret_cast<DialogSearch*>(out);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (IsWindowVisible(window) && std::string(cls) == "#32770" && !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
        for (HWND skipped : *search->skip)
            if (skipped == window) return TRUE;
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The list found so far is also the skip list, so each pass adds one new dialog until a pass finds
// none: two open dialogs take three passes.
std::vector<HWND> VisibleDialogs()
{
    std::vector<HWND> none, found;
    for (;;) {
        DialogSearch search{&found, nullptr};
        EnumThreadWindows(GetCurrentThreadId(), FindDialogWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) return found;
        found.push_back(search.found);
    }
}

// Still there after the script: the script did not close it, so it is cancelled, again
// and again until it is gone (a press may come while the window cannot take it yet).
void CALLBACK OnLeftOpenTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    ModalScript* run = nullptr;
    for (ModalScript* r : gLeftOpenRuns)
        if (r->leftOpenTimer == id) run = r;
    if (!run || !IsWindow(run->window)) {
        KillTimer(nullptr, id);
        return;
    }
    // Ended but not yet destroyed (its loop has not returned yet): closed by the script.
    if (!IsWindowVisible(run->window)) return;
    // One tick that finds the window still visible is enough for RunModal to report that the
    // script did not close it.
    run->leftOpen = true;
    // A page that refuses Cancel must not keep a test waiting for good.
    if (++run->closeAttempts > 6) {
        // Ticks come about 500 ms apart: the first six that find the window visible send a cancel,
        // the seventh destroys it.
        DestroyWindow(run->window);
        return;
    }
    // Both ways post the cancel, so this callback returns before the window acts on it.
    if (DialogDriver(run->window).IsSheet())
        PropSheet_PressButton(run->window, PSBTN_CANCEL);
    else
        PostMessageA(run->window, WM_COMMAND, IDCANCEL, 0);
}

// Ticks every 20 ms until a dialog that was not there before the run is visible, then runs the
// script from inside the callback.
void CALLBACK OnScriptTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!gModal || gModal->ran) {
        KillTimer(nullptr, id);
        return;
    }
    DialogSearch search{&gModal->earlier, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindDialogWindow, reinterpret_cast<LPARAM>(&search));
    HWND window = search.found;
    if (!window) return;  // not shown yet: the next tick looks again
    // The timer is killed and ran is set before the script, which pumps messages itself: a tick
    // arriving meanwhile must not start the script again.
    KillTimer(nullptr, id);
    ModalScript* run = gModal;
    run->ran = true;
    run->window = window;
    (*run->script)(window);
    // A modal sheet the script has just closed still passes this test, so the timer is set for it
    // as well; OnLeftOpenTimer tells the cases apart by visibility.
    if (IsWindow(window)) {
        // With no window, SetTimer ignores the id passed in and returns a new one, by which the
        // callback finds this run.
        run->leftOpenTimer = SetTimer(nullptr, 0, 500, OnLeftOpenTimer);
        gLeftOpenRuns.push_back(run);
    }
}

// Guards both lists below, as the hooks append on whatever thread calls them.
std::mutex gRecordMutex;
std::vector<std::string> gShellTargets;
std::vector<std::string> gHelpPages;

intptr_t RecordShell(const char*, const char* target)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gShellTargets.push_back(target ? target : "");
    return 42;  // what ShellExecute returns on success (above 32)
}

void RecordHelp(HWND, const char* page)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gHelpPages.push_back(page ? page : "");
}

} // namespace

// Blocks until open returns. If open shows no dialog, the script does not run and closedByScript
// is false.
ModalOutcome RunModal(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script)
{
    ModalScript run{&script, nullptr, false, false, VisibleDialogs(), 0, 0};
    ModalScript* previous = gModal;
    gModal = &run;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, OnScriptTimer);
    ModalOutcome outcome;
    outcome.result = open();
    // Still ticking if no dialog appeared; otherwise OnScriptTimer has already ended it.
    KillTimer(nullptr, timer);
    if (run.leftOpenTimer) KillTimer(nullptr, run.leftOpenTimer);
    // run dies with this call, so its pointer must leave the list that OnLeftOpenTimer searches.
    gLeftOpenRuns.erase(std::remove(gLeftOpenRuns.begin(), gLeftOpenRuns.end(), &run), gLeftOpenRuns.end());
    gModal = previous;
    // A script that presses OK on a page that accepts it gives true; if the page refuses, the
    // window is still visible at the next left-open tick and this is false.
    outcome.closedByScript = run.ran && !run.leftOpen;
    return outcome;
}

bool DialogDriver::IsOpen() const
{
    return IsWindow(m_window) && IsWindowVisible(m_window);
}

// A sheet answers this message with its tab control, while a plain dialog that does not handle it
// gives 0.
bool DialogDriver::IsSheet() const
{
    return IsWindow(m_window) && SendMessageA(m_window, PSM_GETTABCONTROL, 0, 0) != 0;
}

HWND DialogDriver::Page() const
{
    if (!IsSheet()) return m_window;
    return reinterpret_cast<HWND>(SendMessageA(m_window, PSM_GETCURRENTPAGEHWND, 0, 0));
}

int DialogDriver::PageIndex() const
{
    return static_cast<int>(SendMessageA(m_window, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(Page()), 0));
}

HWND DialogDriver::PageAt(int index) const
{
    return reinterpret_cast<HWND>(SendMessageA(m_window, PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0));
}

// The current page may refuse to lose the selection, so compare PageIndex afterwards when the page
// matters.
void DialogDriver::ShowPage(int index)
{
    SendMessageA(m_window, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Pump(20);
}

// Searches the current page, so a control on another page is not found until ShowPage has switched
// to it.
HWND DialogDriver::Item(int id) const
{
    return GetDlgItem(Page(), id);
}

void DialogDriver::SetText(int id, const std::string& text)
{
    HWND control = Item(id);
    HWND edit = control;
    char cls[32] = {};
    GetClassNameA(control, cls, sizeof cls);
    // A combo box keeps its text in an inner edit control, and the selection messages below must
    // go to that one.
    if (lstrcmpiA(cls, "ComboBox") == 0) {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(control, &info) && info.hwndItem) edit = info.hwndItem;
    }
    // 0 to -1 selects the whole text, so the replacement leaves nothing of the old one.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    Pump(5);
}

std::string DialogDriver::Text(int id) const
{
    HWND control = Item(id);
    int n = GetWindowTextLengthA(control);
    // One character more than the length, for the terminating null; the text is then cut to what
    // was really copied. A control that does not exist gives "".
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    int got = GetWindowTextA(control, &text[0], static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// The message is sent, so the button's handler has run when this returns. A click that opens a
// modal dialog returns after that dialog closes; put such a click in an inner RunModal.
void DialogDriver::Click(int id)
{
    SendMessageA(Item(id), BM_CLICK, 0, 0);
    Pump(5);
}

// Clicks rather than setting the state, so the parent gets its BN_CLICKED; nothing is sent when
// the state is already right.
void DialogDriver::SetCheck(int id, bool on)
{
    if (Checked(id) != on) Click(id);
}

bool DialogDriver::Checked(int id) const
{
    // The indeterminate state of a three-state box counts as not checked.
    return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool DialogDriver::Enabled(int id) const
{
    return IsWindowEnabled(Item(id)) != FALSE;
}

bool DialogDriver::ChooseComboItem(int id, const std::string& text)
{
    HWND combo = Item(id);
    // -1 searches from the top of the list. The whole text must match, but case is ignored.
    LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR) return false;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    HWND parent = GetParent(combo);
    // CB_SETCURSEL sends no notices, so without these two the dialog would not learn of the
    // choice.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    Pump(5);
    return true;
}

std::vector<std::string> DialogDriver::ComboItems(int id) const
{
    HWND combo = Item(id);
    std::vector<std::string> items;
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The length leaves out the terminating null that CB_GETLBTEXT writes, hence the extra
        // character that is cut off again below.
        LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(static_cast<size_t>(n > 0 ? n : 0));
        items.push_back(text);
    }
    return items;
}

LONG_PTR DialogDriver::Style(int id) const
{
    return GetWindowLongPtrA(Item(id), GWL_STYLE);
}

void DialogDriver::Press(int sheetButton)
{
    // Posted, not sent: the sheet acts on the press during the pump that follows.
    PropSheet_PressButton(m_window, sheetButton);
    Pump(20);
}

void DialogDriver::F1(int id)
{
    HWND target = id ? Item(id) : Page();
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = target;
    GetCursorPos(&info.MousePos);
    // What the system sends for F1: WM_HELP to the focused window, passed up to its dialog.
    SendMessageA(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

bool DialogDriver::ApplyEnabled() const
{
    // The button belongs to the sheet's frame, not to a page, so Item would not find it. Without
    // such a button the result is false.
    return IsWindowEnabled(GetDlgItem(m_window, kApplyButtonId)) != FALSE;
}

void DialogDriver::Pump(unsigned ms) const
{
    PumpFor(ms);
}

std::string DialogDriver::Screenshot(const std::string& name) const
{
    SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(300);
    RECT rc;
    GetWindowRect(m_window, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return "";
    // The window's own surface, children included: the screen may still show what another
    // window left there where this one has not been flushed to the display yet.
    HDC screen = GetWindowDC(m_window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A positive height gives bottom-up rows, as the BMP file needs them.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::string path;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // A window DC has its origin at the frame's top left corner, so the source is 0, 0 and not
        // the screen position in rc.
        BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        // GDI may batch drawing calls; the copy must be complete before bits is read directly.
        GdiFlush();
        SelectObject(memory, old);
        std::string folder = BinaryDir() + "\\screenshots";
        CreateDirectoryA(folder.c_str(), nullptr);
        // Pads each row to a multiple of 4 bytes: 50 pixels need 150 bytes and take 152.
        int stride = (w * 3 + 3) & ~3;
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * h);
        std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
        bytes.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
        bytes.append(static_cast<const char*>(bits), static_cast<size_t>(stride * h));
        std::string file = folder + "\\" + name + ".bmp";
        if (WriteFileBytes(file, bytes)) path = file;
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(m_window, screen);
    SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return path;
}

// Starts from an empty list and keeps the launcher it replaces. The list is shared, so a second
// recorder also clears what the first one recorded.
ShellLaunchRecorder::ShellLaunchRecorder()
{
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        gShellTargets.clear();
    }
    m_previous = reinterpret_cast<void*>(SetShellLauncher(RecordShell));
}

// Puts back the launcher found at construction, so nested recorders must end in reverse order.
ShellLaunchRecorder::~ShellLaunchRecorder()
{
    SetShellLauncher(reinterpret_cast<ShellLauncher>(m_previous));
}

std::vector<std::string> ShellLaunchRecorder::Targets() const
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    return gShellTargets;
}

// Clears before the hook goes in, so Pages holds nothing from an earlier recorder.
HelpTopicRecorder::HelpTopicRecorder()
{
    Clear();
    m_previous = reinterpret_cast<void*>(SetHelpTopicHook(RecordHelp));
}

HelpTopicRecorder::~HelpTopicRecorder()
{
    SetHelpTopicHook(reinterpret_cast<HelpTopicHook>(m_previous));
}

std::vector<std::string> HelpTopicRecorder::Pages() const
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    return gHelpPages;
}

// Leaves the hook in place: pages asked for later are still recorded.
void HelpTopicRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gHelpPages.clear();
}

// Deletes the old top-level elements one by one from the front, then sets the file's place and
// adds the root under which the server functions look.
void ResetSettingsXml(const std::string& folder)
{
    while (gSettingsXml.GetChildCount() > 0) delete gSettingsXml.RemoveChild(0);
    gSettingsXml.SetFolder(folder);
    gSettingsXml.SetFileName(kSettingsXmlFileName);
    gSettingsXml.AddChild(gSettingsXml.NewElement("Settings"));
}

namespace {
// Null both when there is no server list and when no server in it has this name.
XmlNode* ServerNamed(const std::string& name)
{
    XmlNode* servers = gSettingsXml.FindOrCreate("Settings\\Servers\\NNTP", "", "", false);
    XmlNode* server = nullptr;
    if (servers && servers->HasChildWhere("Server", "Name", name, server)) return server;
    return nullptr;
}
} // namespace

std::string ServerXmlValue(const std::string& name, const std::string& child)
{
    XmlNode* server = ServerNamed(name);
    if (!server) return "<none>";
    XmlNode* node = nullptr;
    if (!server->FindChild(child, node)) return "<absent>";
    return node->GetText();
}

int ServerXmlCount()
{
    XmlNode* servers = gSettingsXml.FindOrCreate("Settings\\Servers\\NNTP", "", "", false);
    int n = 0;
    // The test of servers makes a list that does not exist count as 0.
    for (int i = 0; servers && i < servers->GetChildCount(); ++i)
        if (servers->GetChild(i)->Name() == "Server") ++n;
    return n;
}

} // namespace pwtest
