// Hidden windows: the one window class, message routing, destruction and auto-delete,
// and the notifier that posts to such windows.
#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <vector>

#include "foundation/BaseWnd.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Notifier.h"

namespace {

// Real windows are created on the test's own thread, messages are sent or posted to them, and what
// the window object recorded is compared with what Windows reports about the handle. RecordingWnd
// supplies the record: it overrides the create, destroy and message handlers, and its destructor
// sets a flag that lives outside the object, so a self-deletion can still be seen afterwards.
// Creation failures are observed through a message box hook that stores the text in globals. The
// notifier is checked last, against a live window, a null one and a destroyed one.
const RECT kNoRect = {0, 0, 0, 0};

class RecordingWnd : public BaseWnd {
public:
    // The flag must outlive the object, because the destructor writes through this pointer; null
    // means nobody is watching.
    explicit RecordingWnd(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~RecordingWnd() override
    {
        if (m_deleted) *m_deleted = true;
    }
    LRESULT OnCreate(HWND hWnd, WPARAM, LPARAM) override
    {
        // The handle must already be stored in the object while creation is still running, before
        // Create has returned it.
        createSawHandle = (m_hWnd == hWnd);
        ++creates;
        return 0;
    }
    LRESULT OnDestroy(HWND, WPARAM, LPARAM) override
    {
        ++destroys;
        return 0;
    }
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before any handling, so the list holds each message that reached this override,
        // whoever answers it.
        seen.push_back(msg);
        if (msg == WM_APP + 1) return 4711;
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
    std::vector<UINT> seen;
    int creates = 0;
    int destroys = 0;
    bool createSawHandle = false;
    bool* m_deleted;
};

std::string ClassOf(HWND hWnd)
{
    // Starts empty, so a failed call yields an empty string instead of uninitialised bytes.
    char name[64] = "";
    GetClassNameA(hWnd, name, sizeof(name));
    return name;
}

bool Saw(const std::vector<UINT>& seen, UINT msg)
{
    for (UINT m : seen)
        if (m == msg) return true;
    return false;
}

} // namespace

TEST(BaseWnd, EveryWindowIsOfTheOneClassWhateverClassNameIsPassed)
{
    RecordingWnd a, b;
    ASSERT_NE(a.Create("SomeClass", "A", 0, kNoRect, nullptr, nullptr), nullptr);
    ASSERT_NE(b.CreateEx(0, "OtherClass", "B", 0, kNoRect, nullptr, nullptr), nullptr);
    EXPECT_EQ(ClassOf(a.m_hWnd), "ZEVivEviDuruzu");
    EXPECT_EQ(ClassOf(b.m_hWnd), "ZEVivEviDuruzu");
    EXPECT_FALSE(IsWindowVisible(a.m_hWnd));
    a.m_bAutoDelete = b.m_bAutoDelete = false;
}

namespace {
BOOL CALLBACK LookForWindow(HWND h, LPARAM l)
{
    // The pair carries the wanted handle in and the result out through the single LPARAM.
    auto* wanted = reinterpret_cast<std::pair<HWND, bool>*>(l);
    if (h == wanted->first)
        wanted->second = true;
    // TRUE keeps the enumeration going even after a match.
    return TRUE;
}
} // namespace

TEST(BaseWnd, HiddenWindowsAreMessageOnlyAndIgnoreCloseRequests)
{
    bool deleted = false;
    auto* w = new RecordingWnd(&deleted);   // auto-delete on
    ASSERT_NE(w->Create("", "Hidden", 0, kNoRect, nullptr, nullptr), nullptr);
    const HWND h = w->m_hWnd;
    // Not among the top-level windows another program can list.
    std::pair<HWND, bool> found(h, false);
    EnumWindows(&LookForWindow, reinterpret_cast<LPARAM>(&found));
    EXPECT_FALSE(found.second);
    // Message-only windows are found by searching under HWND_MESSAGE, which shows the window
    // exists although the enumeration missed it.
    EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, PW_BASEWND_CLASS, "Hidden"), h);
    // A close request from anyone changes nothing.
    SendMessageA(h, WM_CLOSE, 0, 0);
    PostMessageA(h, WM_CLOSE, 0, 0);
    MSG msg;
    // The posted close request is handled only once this loop dispatches it; without the loop the
    // checks below would cover just the sent one.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(w->m_hWnd, h);
    delete w;
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(h));
}

TEST(BaseWnd, RoutesCreateAndLeavesEarlyMessagesToTheDefaultProcedure)
{
    RecordingWnd w;
    HWND h = w.Create("", "Routing", 0, kNoRect, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(w.creates, 1);
    EXPECT_TRUE(w.createSawHandle);
    EXPECT_FALSE(Saw(w.seen, WM_NCCREATE));
    EXPECT_FALSE(Saw(w.seen, WM_NCCALCSIZE));
    // WM_CREATE goes to OnCreate, counted once above, and does not pass through WindowProc.
    EXPECT_FALSE(Saw(w.seen, WM_CREATE));
    EXPECT_EQ(SendMessageA(h, WM_APP + 1, 0, 0), 4711);
    EXPECT_TRUE(Saw(w.seen, WM_APP + 1));
    w.m_bAutoDelete = false;
}

// One row is a command id, the auto-delete setting and the expected outcome. With IDOK and
// auto-delete off, for example, the window goes but the object stays.
struct CommandCase {
    WORD id;
    bool autoDelete;
    bool windowDestroyed;
    bool objectDeleted;
};

class BaseWndCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(BaseWndCommand, OkAndCancelDestroyTheWindowAndAutoDeleteTheObject)
{
    const CommandCase c = GetParam();
    bool deleted = false;
    RecordingWnd* w = new RecordingWnd(&deleted);
    w->m_bAutoDelete = c.autoDelete;
    HWND h = w->Create("", "Command", 0, kNoRect, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // Sent, not posted, so the outcome is complete when the call returns.
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    EXPECT_EQ(!IsWindow(h), c.windowDestroyed);
    EXPECT_EQ(deleted, c.objectDeleted);
    // After an auto-delete w dangles, so its members may be read only when the flag is still
    // false.
    if (!deleted) {
        EXPECT_EQ(w->m_hWnd == nullptr, c.windowDestroyed);
        EXPECT_EQ(w->destroys, c.windowDestroyed ? 1 : 0);
        delete w;
        EXPECT_FALSE(IsWindow(h));
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, BaseWndCommand,
                         ::testing::Values(CommandCase{IDOK, true, true, true},
                                           CommandCase{IDCANCEL, true, true, true},
                                           CommandCase{IDOK, false, true, false},
                                           CommandCase{IDCANCEL, false, true, false},
                                           CommandCase{100, true, false, false}));

TEST(BaseWnd, DeletingTheObjectDestroysItsWindowOnce)
{
    bool deleted = false;
    RecordingWnd* w = new RecordingWnd(&deleted);
    HWND h = w->Create("", "Owned", 0, kNoRect, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    delete w;   // auto-delete is on: the WM_DESTROY it causes must not delete again
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(h));
}

TEST(BaseWnd, DestroyingTheWindowFromOutsideUnbindsAndAutoDeletes)
{
    bool deleted = false;
    RecordingWnd* w = new RecordingWnd(&deleted);
    HWND h = w->Create("", "Outside", 0, kNoRect, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // WM_DESTROY is handled inside this call, so w is already gone when it returns and must not be
    // deleted here.
    DestroyWindow(h);
    EXPECT_TRUE(deleted);
}

namespace {
// Globals, because the hook is a plain function without a context argument.
std::string g_boxText, g_boxCaption;
int CaptureBox(HWND, const char* text, const char* caption, UINT)
{
    g_boxText = text;
    g_boxCaption = caption;
    // Answers as if OK had been pressed, so no modal box blocks the run.
    return IDOK;
}
} // namespace

TEST(BaseWnd, FailedCreationShowsTheErrorAndLeavesNoWindow)
{
    PWMessageBoxHook old = SetMessageBoxHook(&CaptureBox);
    RecordingWnd w;
    // A child window needs a valid parent, so this made-up handle makes the creation fail.
    HWND bogusParent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x7ffe1234));
    HWND h = w.Create("", "Orphan", WS_CHILD, kNoRect, bogusParent, nullptr);
    // Put back before the checks, so a failing one cannot leave the hook installed for later
    // tests.
    SetMessageBoxHook(old);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(g_boxCaption, "CreateWindow");
    // rfind with position 0 tests for a prefix; the error number after it is left open.
    EXPECT_EQ(g_boxText.rfind("CreateWindowEx error #", 0), 0u) << g_boxText;
}

namespace {
class RefusingWnd : public RecordingWnd {
public:
    using RecordingWnd::RecordingWnd;
    // Answering WM_CREATE with -1 makes Windows destroy the window and return a null handle from
    // the creation call.
    LRESULT OnCreate(HWND, WPARAM, LPARAM) override { return -1; }
};
} // namespace

TEST(BaseWnd, ARefusedCreationKeepsTheObjectWithoutAWindow)
{
    PWMessageBoxHook old = SetMessageBoxHook(&CaptureBox);
    // The previous test can leave the same caption here, which would satisfy the check below
    // without any box being shown.
    g_boxCaption.clear();
    bool deleted = false;
    RefusingWnd* w = new RefusingWnd(&deleted);   // auto-delete on
    HWND h = w->Create("", "Refused", 0, kNoRect, nullptr, nullptr);
    SetMessageBoxHook(old);
    EXPECT_EQ(h, nullptr);
    // The caller still owns w after a failed Create; had auto-delete run, the lines below would
    // use and delete a dead object.
    ASSERT_FALSE(deleted);
    EXPECT_EQ(w->m_hWnd, nullptr);
    EXPECT_TRUE(w->m_bAutoDelete);
    EXPECT_EQ(g_boxCaption, "CreateWindow");
    delete w;
    EXPECT_TRUE(deleted);
}

TEST(Notifier, PostsToItsWindowAndFailsForAGoneOrMissingWindow)
{
    RecordingWnd w;
    HWND h = w.Create("", "Target", 0, kNoRect, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // w is on the stack, and the DestroyWindow at the end would otherwise make it delete itself.
    w.m_bAutoDelete = false;

    Notifier n;
    EXPECT_EQ(n.m_hWnd, nullptr);
    EXPECT_EQ(n.m_msg, 0u);
    // PostMessage with a null window posts to the calling thread's own queue, so the notifier has
    // to refuse by itself.
    EXPECT_FALSE(n.Post(1, 2));   // no window: nothing lands in this thread's queue
    MSG stray;
    // A window handle of -1 restricts the peek to thread messages, those posted without a window.
    EXPECT_FALSE(PeekMessageA(&stray, (HWND)-1, 0, 0, PM_NOREMOVE));

    n.m_hWnd = h;
    n.m_msg = WM_APP + 7;
    EXPECT_TRUE(n.Post(3, 4));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, h, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.lParam, 4);

    Notifier copy;
    copy = n;
    EXPECT_EQ(copy.m_hWnd, h);
    EXPECT_EQ(copy.m_msg, (UINT)(WM_APP + 7));
    Notifier& self = copy;
    // Self-assignment, through a reference, must leave both fields intact.
    copy = self;
    EXPECT_EQ(copy.m_hWnd, h);
    EXPECT_EQ(copy.m_msg, (UINT)(WM_APP + 7));

    DestroyWindow(h);
    // The copy still holds the old handle value; posting to a destroyed window reports failure.
    EXPECT_FALSE(copy.Post(0, 0));
}
