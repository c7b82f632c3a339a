// The post editor on a real display: a new post's fields and focus, the three checks of
// Send in their order, the post file Send stores in the OutBox and the notice to the main
// window, a failed save that keeps the editor open, two editors with Tab in each, the
// layout at two sizes, closing, and a screenshot.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/post/MessageId.h"
#include "dialogs/post/NewPost.h"
#include "dialogs/post/PostEditor.h"
#include "dialogs/post/PostFolders.h"
#include "foundation/Globals.h"
#include "foundation/PWVersion.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

// One PW_FORMDONE message as the main window gets it from an editor. FakeMainProc appends it to
// gNotices, and the tests then compare wParam with the command's id and lParam with the handle of
// the editor that sent it. An empty list after pumping is the proof that a refused or failed Send
// told the main window nothing.
struct Notice {
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure has no way to reach the fixture. SetUp empties it, or one test
// would count the notices of the test before.
std::vector<Notice> gNotices;

// Stands in for the program's main window, the owner of the editors. Messages other than the
// notice must reach DefWindowProcA: its answer to WM_NCCREATE is what lets CreateWindowExA
// succeed.
LRESULT CALLBACK FakeMainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == PW_FORMDONE) {
        gNotices.push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Runs messages the way the program's message loop does: the editors see them first.
void PumpLikeTheProgram(unsigned ms)
{
    // The wait is a minimum: the do loop runs at least once, so even 0 ms empties the queue. The
    // 64-bit tick count does not wrap round in practice.
    ULONGLONG end = GetTickCount64() + ms;
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A message the editor takes is finished with; translating and dispatching it as well
            // would handle it twice. The Tab test depends on this step, because an edit control
            // does not pass the focus on by itself.
            if (PostEditor::IsEditorMessage(&m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Gives up the processor between rounds and leaves time for further messages to arrive
        // before the queue is read again.
        Sleep(5);
    } while (GetTickCount64() < end);
}

std::string Text(HWND window)
{
    // Zero-filled, so a window without text gives an empty string. Text beyond 1023 characters is
    // cut, which is ample for the fields compared here.
    char buffer[1024] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// GetDlgItem finds a child by its id under any parent window, so this works although the editor is
// not made from a dialog template here.
std::string Field(HWND editor, int id) { return Text(GetDlgItem(editor, id)); }

void SetField(HWND editor, int id, const char* text) { SetDlgItemTextA(editor, id, text); }

RECT ChildRect(HWND editor, int id)
{
    RECT rc;
    HWND child = GetDlgItem(editor, id);
    GetWindowRect(child, &rc);
    // GetWindowRect answers in screen coordinates. Mapping from the null window, the screen, to
    // the editor turns them into client coordinates, which is what the layout test computes. The
    // RECT is passed as its two corner points, hence the count of 2.
    MapWindowPoints(nullptr, editor, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

class PostEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNotices.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FakeMainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PWPostEditorTestMain";
        // The class stays registered after a test, so in a later test of the same process this
        // call fails and the first registration serves. That is why the result is not checked; the
        // ASSERT on the window below covers a real failure.
        RegisterClassA(&wc);
        main = CreateWindowExA(0, "PWPostEditorTestMain", "main", WS_OVERLAPPEDWINDOW, 700, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(main, nullptr);
        // The settings are global. This must come before an editor is opened, because a new post
        // takes its OutBox and Drafts paths from the folder set here.
        gSettings.Set("PostFolder", dir.Path());
        SetFrom("Tester <tester@pellwick.test>");
    }
    void TearDown() override
    {
        // The editors go first: they are owned by the main window, and Windows destroys owned
        // windows along with their owner, which would bypass CloseAll.
        PostEditor::CloseAll();
        DestroyWindow(main);
        MSG m;
        // Removes what is still queued without dispatching it, so that the next test does not
        // start with this test's messages.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The temporary folder belongs to this test, so the global setting must not go on pointing
        // at it.
        gSettings.values.erase("PostFolder");
    }
    // The editor window that OnNewPost opened: the newest in the list.
    HWND NewPost(const std::string& group)
    {
        // Opens an editor through the program's own entry point. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value; callers therefore test the
        // returned handle themselves before using it.
        int before = PostEditor::OpenCount();
        EXPECT_TRUE(OnNewPost(main, group));
        EXPECT_EQ(PostEditor::OpenCount(), before + 1);
        return PostEditor::OpenWindow(PostEditor::OpenCount() - 1);
    }
    std::string OutBox() const { return PostFolders(dir.Path()).GetOutBox(); }

    pwtest::TempDir dir;
    pwtest::MessageBoxRecorder boxes{IDOK};
    HWND main = nullptr;
};

TEST_F(PostEditorTest, NewPostOpensWithTheSettingsAndTheFocusInSubject)
{
    HWND editor = NewPost("pellwick.test");
    ASSERT_NE(editor, nullptr);
    PumpLikeTheProgram(100);
    EXPECT_EQ(Text(editor), "Post");
    RECT rc;
    GetWindowRect(editor, &rc);
    // The size is that of the whole window with its frame and menu bar, not of the client area.
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    EXPECT_EQ(GetWindow(editor, GW_OWNER), main);
    EXPECT_EQ(GetFocus(), GetDlgItem(editor, PostEditor::kSubjectField));
    EXPECT_EQ(Field(editor, PostEditor::kFromField), "Tester <tester@pellwick.test>");
    EXPECT_EQ(Field(editor, PostEditor::kGroupField), "pellwick.test");
    EXPECT_EQ(Field(editor, PostEditor::kSubjectField), "");
    EXPECT_EQ(Field(editor, PostEditor::kFromLabel), "From: ");
    EXPECT_EQ(Field(editor, PostEditor::kSubjectLabel), "Subject: ");
    EXPECT_EQ(Field(editor, PostEditor::kGroupLabel), "Group: ");

    PostEditor* e = PostEditor::FromWindow(editor);
    ASSERT_NE(e, nullptr);
    const UsenetArticle& a = e->GetPost().article;
    std::string id = a.GetHeader("Message-ID");
    // The file name comes from the Message-ID, which is fixed when the editor opens. Sending twice
    // from one editor therefore hits the same file, and two editors do not collide.
    EXPECT_EQ(e->GetPost().fileName, PostFileName(id));
    EXPECT_EQ(e->GetPost().outBox, OutBox());
    EXPECT_EQ(e->GetPost().drafts, PostFolders(dir.Path()).GetDrafts());
    EXPECT_EQ(a.GetHeader("User-Agent"), "Pellwick/" + CPWVersion().GetVersionString());
    EXPECT_EQ(a.GetHeader("Subject"), "");

    HMENU menu = GetMenu(editor);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    // GetMenuItemID gives a command id just for a plain item; for a submenu it gives -1. So this
    // also shows that Send sits directly on the menu bar.
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(PostEditor::kSend));
    char label[32] = {};
    GetMenuStringA(menu, 0, label, sizeof label, MF_BYPOSITION);
    EXPECT_STREQ(label, "Send");

    // Only the body keeps the system font.
    HFONT labelFont = reinterpret_cast<HFONT>(SendDlgItemMessageA(editor, PostEditor::kFromLabel, WM_GETFONT, 0, 0));
    EXPECT_NE(labelFont, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(editor, PostEditor::kSubjectField, WM_GETFONT, 0, 0)),
              labelFont);
    // WM_GETFONT answers 0 for a control that was not given a font and draws with the system font.
    EXPECT_EQ(SendDlgItemMessageA(editor, PostEditor::kBodyField, WM_GETFONT, 0, 0), 0);
}

TEST_F(PostEditorTest, WithoutFromOrGroupTheFieldsStartEmpty)
{
    // Replaces the address SetUp stored. It has to happen before the editor opens, since the From
    // field is filled at that point.
    SetFrom("");
    HWND editor = NewPost("");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Field(editor, PostEditor::kFromField), "");
    EXPECT_EQ(Field(editor, PostEditor::kGroupField), "");
    const UsenetArticle& a = PostEditor::FromWindow(editor)->GetPost().article;
    // Exactly two headers: an empty From or group adds no header of its own to the article, not
    // even one with an empty value.
    ASSERT_EQ(a.Headers().size(), 2u);
    EXPECT_NE(a.GetHeader("Message-ID"), "");
    EXPECT_NE(a.GetHeader("User-Agent"), "");
}

TEST_F(PostEditorTest, SendChecksFromSubjectAndNewsgroupsInThatOrder)
{
    HWND editor = NewPost("");
    ASSERT_NE(editor, nullptr);
    // Each row passes the checks before its own and fails at its own. The values at fault are
    // blanks, tabs or line ends rather than empty strings, so they also show that a field holding
    // just white space counts as not filled in.
    struct Step {
        const char* from;
        const char* subject;
        const char* group;
        const char* box;
    } steps[] = {
        {"  \t ", "", "", "Please fill in the From field."},   // From first, Subject not looked at
        {"me@pellwick.test", " \r\n", "x", "Please enter a subject."},
        {"me@pellwick.test", "s", "   ", "Please enter a newsgroup in the Newsgroups field."},
    };
    for (const Step& s : steps) {
        boxes.Clear();
        SetField(editor, PostEditor::kFromField, s.from);
        SetField(editor, PostEditor::kSubjectField, s.subject);
        SetField(editor, PostEditor::kGroupField, s.group);
        // SendMessageA returns after the command has been handled, so the box is already recorded
        // on the next line.
        SendMessageA(editor, WM_COMMAND, PostEditor::kSend, 0);
        auto shown = boxes.Boxes();
        // Exactly one box: the first check that fails ends Send. In the first row the subject and
        // the group are empty too, and neither is reported.
        ASSERT_EQ(shown.size(), 1u) << s.box;
        EXPECT_EQ(shown[0].text, s.box);
        EXPECT_EQ(shown[0].caption, "Post Editor");
        EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(shown[0].owner, editor);
        EXPECT_TRUE(IsWindow(editor));
    }
    // The notice could be posted rather than sent, so the queue is run before the list is judged
    // to be empty.
    PumpLikeTheProgram(50);
    EXPECT_TRUE(gNotices.empty());
    std::string path;
    EXPECT_FALSE(PostFolders(dir.Path()).FirstOutBoxPost(path));
}

TEST_F(PostEditorTest, SendStoresTheOutBoxFileAndTellsTheMainWindow)
{
    HWND editor = NewPost("pellwick.test.post");
    ASSERT_NE(editor, nullptr);
    PostEditor* e = PostEditor::FromWindow(editor);
    const std::string id = e->GetPost().article.GetHeader("Message-ID");
    // The blanks at both ends are there to be trimmed: the stored header below reads "Subject:
    // Hello there".
    SetField(editor, PostEditor::kSubjectField, "  Hello there  ");
    // The line that begins with a dot shows that the file holds the body as typed, without the
    // doubled dot that NNTP uses in transfer.
    SetField(editor, PostEditor::kBodyField, "first line\r\n.dot line\r\n");
    // The menu's Send, as a click gives it.
    PostMessageA(editor, WM_COMMAND, MAKEWPARAM(PostEditor::kSend, 0), 0);
    PumpLikeTheProgram(100);
    // The text after the stream operator is evaluated just when the check fails, that is when
    // there is at least one box, so index 0 exists.
    ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
    ASSERT_EQ(gNotices.size(), 1u);
    EXPECT_EQ(gNotices[0].wParam, static_cast<WPARAM>(PostEditor::kSend));
    EXPECT_EQ(gNotices[0].lParam, reinterpret_cast<LPARAM>(editor));
    EXPECT_TRUE(IsWindow(editor));   // the main window closes it

    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(OutBox() + "\\" + PostFileName(id), file));
    // The whole file is compared byte by byte: headers in alphabetical order, CRLF line ends, one
    // empty line, then the body.
    EXPECT_EQ(file, "From: Tester <tester@pellwick.test>\r\n"
                    "Message-ID: " + id + "\r\n"
                    "Newsgroups: pellwick.test.post\r\n"
                    "Subject: Hello there\r\n"
                    "User-Agent: Pellwick/" + CPWVersion().GetVersionString() + "\r\n"
                    "\r\n"
                    "first line\r\n.dot line\r\n");
    std::string path;
    ASSERT_TRUE(PostFolders(dir.Path()).FirstOutBoxPost(path));
    UsenetArticle back;
    ASSERT_TRUE(back.Load(path));
    // Asked for in lower case on purpose: header names are found whatever their case.
    EXPECT_EQ(back.GetHeader("message-id"), id);

    // Sending again from the same editor rewrites the same file.
    SetField(editor, PostEditor::kSubjectField, "Changed");
    SendMessageA(editor, WM_COMMAND, PostEditor::kSend, 0);
    ASSERT_TRUE(pwtest::ReadFileBytes(OutBox() + "\\" + PostFileName(id), file));
    EXPECT_NE(file.find("Subject: Changed\r\n"), std::string::npos);
}

TEST_F(PostEditorTest, AFailedSaveKeepsTheEditorOpen)
{
    // A file stands where the OutBox folder would be, so the post cannot be stored.
    ASSERT_TRUE(pwtest::WriteFileBytes(OutBox(), "in the way"));
    HWND editor = NewPost("pellwick.test");
    ASSERT_NE(editor, nullptr);
    SetField(editor, PostEditor::kSubjectField, "kept");
    SetField(editor, PostEditor::kBodyField, "typed text\r\n");
    // Called directly rather than through the menu command, so that the returned result can be
    // checked.
    EXPECT_FALSE(PostEditor::FromWindow(editor)->OnSend());
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Post Editor");
    EXPECT_NE(shown[0].text.find("could not be saved"), std::string::npos) << shown[0].text;
    PumpLikeTheProgram(50);
    EXPECT_TRUE(gNotices.empty());
    ASSERT_TRUE(IsWindow(editor));
    EXPECT_EQ(Field(editor, PostEditor::kBodyField), "typed text\r\n");

    // Once the folder can be made, the same editor sends.
    ASSERT_TRUE(DeleteFileA(OutBox().c_str()));
    // The failed attempt must leave the editor usable: nothing was typed again between the two
    // calls.
    EXPECT_TRUE(PostEditor::FromWindow(editor)->OnSend());
}

TEST_F(PostEditorTest, TwoEditorsEachWithTheirOwnFileAndTab)
{
    HWND one = NewPost("pellwick.test");
    HWND two = NewPost("pellwick.test");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(one, two);
    EXPECT_EQ(PostEditor::OpenCount(), 2);
    // These refer into the editors' own posts, so they are used here before CloseAll and not after
    // it.
    const OutgoingPost& p1 = PostEditor::FromWindow(one)->GetPost();
    const OutgoingPost& p2 = PostEditor::FromWindow(two)->GetPost();
    EXPECT_NE(p1.article.GetHeader("Message-ID"), p2.article.GetHeader("Message-ID"));
    EXPECT_NE(p1.fileName, p2.fileName);

    // The first entry is the starting point and the last one repeats it: four Tabs go through the
    // fields and from the body round to From again.
    const int order[] = {PostEditor::kFromField, PostEditor::kSubjectField, PostEditor::kGroupField,
                         PostEditor::kBodyField, PostEditor::kFromField};
    for (HWND editor : {one, two}) {
        SetForegroundWindow(editor);
        SetFocus(GetDlgItem(editor, order[0]));
        PumpLikeTheProgram(50);
        for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
            HWND focus = GetFocus();
            // Posted, not sent: just messages taken from the queue pass through IsEditorMessage.
            // The lParam holds a repeat count of 1 and the scan code 0x0F of Tab; the key-up adds
            // the two top bits for "was down" and "released".
            PostMessageA(focus, WM_KEYDOWN, VK_TAB, 0x000F0001);
            PostMessageA(focus, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC00F0001u));
            PumpLikeTheProgram(50);
            EXPECT_EQ(GetFocus(), GetDlgItem(editor, order[i])) << "editor " << (editor == one ? 1 : 2)
                                                                << ", step " << i;
        }
        // Leaving the body by Tab puts no TAB into the text.
        EXPECT_EQ(Field(editor, PostEditor::kBodyField), "");
    }

    for (HWND editor : {one, two}) {
        SetField(editor, PostEditor::kSubjectField, "two editors");
        SendMessageA(editor, WM_COMMAND, PostEditor::kSend, 0);
    }
    std::string a, b;
    EXPECT_TRUE(pwtest::ReadFileBytes(OutBox() + "\\" + p1.fileName, a));
    EXPECT_TRUE(pwtest::ReadFileBytes(OutBox() + "\\" + p2.fileName, b));
    // From, group, subject and body are the same in both, so the files differ by their Message-ID.
    EXPECT_NE(a, b);

    PostEditor::CloseAll();
    EXPECT_EQ(PostEditor::OpenCount(), 0);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_FALSE(IsWindow(two));
}

TEST_F(PostEditorTest, LayoutFollowsTheMenuBarHeight)
{
    HWND editor = NewPost("pellwick.test");
    ASSERT_NE(editor, nullptr);
    PostEditor* e = PostEditor::FromWindow(editor);
    const int y = GetSystemMetrics(SM_CYMENU);
    // Integer division, done in this order. A menu bar of 20 gives W = 50, H = 20 and M = 6; one
    // of 19 gives W = 45, since 19 / 2 is 9.
    const int W = (y / 2) * 5, H = y, M = y / 3;
    EXPECT_EQ(e->LabelWidth(), W);
    EXPECT_EQ(e->RowHeight(), H);
    EXPECT_EQ(e->Margin(), M);
    for (SIZE size : {SIZE{640, 480}, SIZE{420, 330}}) {
        SetWindowPos(editor, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        PumpLikeTheProgram(30);
        RECT c;
        GetClientRect(editor, &c);
        // Expected places in client coordinates. With W = 50, H = 20, M = 6 and a client area of
        // 600 by 400 the rows start at 6, 32 and 58 and the body at 84. A field starts at 56 and
        // is 538 wide, ending at 594; the body is 310 high, ending at 394. Both leave the margin
        // of 6.
        struct Want {
            int id, x, y, w, h;
        } wants[] = {
            {PostEditor::kFromLabel, M, M, W, H},
            {PostEditor::kFromField, W + M, M, c.right - W - 2 * M, H},
            {PostEditor::kSubjectLabel, M, H + 2 * M, W, H},
            {PostEditor::kSubjectField, W + M, H + 2 * M, c.right - W - 2 * M, H},
            {PostEditor::kGroupLabel, M, 2 * H + 3 * M, W, H},
            {PostEditor::kGroupField, W + M, 2 * H + 3 * M, c.right - W - 2 * M, H},
            {PostEditor::kBodyField, M, 3 * H + 4 * M, c.right - c.left - 2 * M, c.bottom - c.top - 3 * H - 5 * M},
        };
        for (const Want& w : wants) {
            RECT r = ChildRect(editor, w.id);
            EXPECT_EQ(r.left, w.x) << w.id << " at " << size.cx;
            EXPECT_EQ(r.top, w.y) << w.id << " at " << size.cx;
            EXPECT_EQ(r.right - r.left, w.w) << w.id << " at " << size.cx;
            EXPECT_EQ(r.bottom - r.top, w.h) << w.id << " at " << size.cx;
        }
    }
}

TEST_F(PostEditorTest, ClosingWritesNothing)
{
    HWND editor = NewPost("pellwick.test");
    ASSERT_NE(editor, nullptr);
    SetField(editor, PostEditor::kSubjectField, "never sent");
    SendMessageA(editor, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(PostEditor::OpenCount(), 0);
    // The handle is stale by now; it serves just as a value to look up, and the lookup must no
    // longer find an editor.
    EXPECT_EQ(PostEditor::FromWindow(editor), nullptr);
    std::string path;
    EXPECT_FALSE(PostFolders(dir.Path()).FirstOutBoxPost(path));

    // An editor that is not asked to delete itself may be deleted with its window open.
    auto* kept = new PostEditor();
    OutgoingPost post;
    // The false leaves the editor object with the caller, so the test has to delete it.
    HWND w = kept->Load(main, post, 300, 200, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(kept->Load(main, post, 300, 200, false), nullptr);   // one window per editor
    delete kept;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(PostEditor::OpenCount(), 0);
}

TEST_F(PostEditorTest, AWindowThatCannotBeMadeIsReported)
{
    // No such owner window: creation fails, a box says so, and no editor stays open.
    HWND noWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFFFF00));
    PostEditor editor;
    OutgoingPost post;
    // Again false: this editor lives on the stack and must not delete itself, whatever happens to
    // its window.
    EXPECT_EQ(editor.Load(noWindow, post, 640, 480, false), nullptr);
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "CreateWindow");
    // rfind with position 0 tests that the text starts this way. The error number after it is left
    // open.
    EXPECT_EQ(shown[0].text.rfind("CreateWindowEx error #", 0), 0u) << shown[0].text;
    EXPECT_EQ(editor.GetHwnd(), nullptr);
    EXPECT_EQ(PostEditor::OpenCount(), 0);
}

TEST_F(PostEditorTest, Screenshot)
{
    HWND editor = NewPost("alt.binaries.pellwick");
    ASSERT_NE(editor, nullptr);
    SetField(editor, PostEditor::kSubjectField, "Looking for part 7 of the holiday set");
    SetField(editor, PostEditor::kBodyField,
             "Hello all,\r\n\r\nthe set posted on Monday is missing part 7 of 12.\r\nCould someone repost it?\r\n\r\n"
             "Thanks\r\n");
    // Gives the editor time to paint before the picture is taken.
    PumpLikeTheProgram(100);
    EXPECT_TRUE(pwtest::SaveWindowScreenshot(editor, "posteditor"));
}

} // namespace
