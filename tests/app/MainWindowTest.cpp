// The main window on a real display: its menu, toolbar and tooltips, the layout, sleep
// and wake, the closing questions, the command results and the post-editor hand-back.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/LaterStandIns.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/MainRoad.h"
#include "app/MainRoadLinks.h"
#include "app/SearchSession.h"
#include "app/PWToolBar.h"
#include "app/StartUp.h"
#include "app/WindowPlacement.h"
#include "app/res/resource.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "connections/ByteTotals.h"
#include "dialogs/scheduler/Schedule.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "headers/GroupList.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"
#include "headers/SearchStringList.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/Screenshot.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"
#include "support/PlainServerList.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading at start reads, and the shut-down writes, the data files: every folder is
        // the test's own.
        for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                                 "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                                 "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir",
                                 "PicDir"})
            key.SetString(name, dataDir.Path());
        key.SetString("news_server", "news.invalid");
        // Loading at start posts the Tip of the Day, a modal box no test here answers.
        key.SetDword("ShowTips", 0);
        gSettingsXml.SetFullPath(dataDir / "pellwk.xml");
        ResetSwitches();
        g_Closing = 0;
        g_Loading = 1;
        g_Sleeping = 0;
        g_SavedFocus = nullptr;
        g_MainDecodeJobs.clear();
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0x137F};
        InitCommonControlsEx(&icc);
        g_TimerLock.Init();
        RegisterMainWindowClasses(g_hInstance);
        FormatMainTitle();
    }
    void TearDown() override
    {
        if (main && IsWindow(main)) DestroyWindow(main);
        OnExitInstance();
        gSettingsXml.SetFullPath("");
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_TimerLock.Delete();
        g_MainDecodeJobs.clear();
        g_hMainWnd = nullptr;
    }
    void Create()
    {
        main = CreateMainWindow(g_hInstance);
        ASSERT_NE(main, nullptr);
        g_hMainMenu = GetMenu(main);
        ShowWindow(main, SW_SHOWNORMAL);
        UpdateWindow(main);
        pwtest::PumpFor(100);
    }
    LRESULT Notify(UINT_PTR id, const char** text)
    {
        NMTTDISPINFOA info = {};
        info.hdr.hwndFrom = nullptr;
        info.hdr.idFrom = id;
        info.hdr.code = TTN_GETDISPINFOA;
        LRESULT r = SendMessageA(main, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        *text = info.lpszText;
        return r;
    }

    pwtest::TempDir dataDir;
    pwtest::TestConfigKey key;
    pwtest::MessageBoxRecorder boxes{IDOK};
    HWND main = nullptr;
};

std::string MenuText(HMENU menu, UINT pos)
{
    char text[128] = {};
    GetMenuStringA(menu, pos, text, sizeof text, MF_BYPOSITION);
    return text;
}

TEST_F(MainWindowTest, TitleMenuToolbarAndTooltips)
{
    Create();
    char title[256] = {};
    GetWindowTextA(main, title, sizeof title);
    EXPECT_EQ(std::string(title).rfind("Pellwick - Pro Version v1.0 build ", 0), 0u) << title;

    const char* popups[] = {"&File", "&Edit", "View", "&Connection", "&Post", "S&cheduler", "&Help"};
    ASSERT_EQ(GetMenuItemCount(g_hMainMenu), 7);
    for (UINT i = 0; i < 7; ++i) EXPECT_EQ(MenuText(g_hMainMenu, i), popups[i]);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(g_hMainMenu, 0)), 22);

    HWND tb = gToolBar.GetHwnd();
    ASSERT_NE(tb, nullptr);
    const char* labels[] = {"Open", "Stop", "Go", "Settings", "Newsgroups", "List Editor", "Scheduler", "About"};
    ASSERT_EQ(SendMessageA(tb, TB_BUTTONCOUNT, 0, 0), 8);
    for (int i = 0; i < 8; ++i) {
        TBBUTTON b = {};
        ASSERT_TRUE(SendMessageA(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(b.idCommand, IDM_TB_OPEN + i);
        char text[64] = {};
        SendMessageA(tb, TB_GETBUTTONTEXTA, b.idCommand, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, labels[i]);
    }
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(tb, TB_GETIMAGELIST, 0, 0));
    EXPECT_EQ(ImageList_GetImageCount(images), 8);

    const char* tips[] = {"Start a new search session.",
                          "Stop all downloads",
                          "Start paused downloads",
                          "Change Settings for Server, Searching, Filtering, Dialing and Files",
                          "Download an updated newsgroup list from the server.",
                          "Create or Edit a List of Newsgroups to Search",
                          "Schedule an Unattended Download",
                          "Pellwick Version"};
    for (int i = 0; i < 8; ++i) {
        const char* text = nullptr;
        EXPECT_EQ(Notify(IDM_TB_OPEN + i, &text), 1);
        EXPECT_STREQ(text, tips[i]);
    }
    const char* none = nullptr;
    EXPECT_EQ(Notify(229, &none), 0);
    EXPECT_EQ(Notify(220, &none), 0);
}

TEST_F(MainWindowTest, SmallToolbarAndLayout)
{
    Create();
    auto check = [&](int imageSize) {
        HWND tb = gToolBar.GetHwnd();
        HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(tb, TB_GETIMAGELIST, 0, 0));
        int cx = 0, cy = 0;
        ImageList_GetIconSize(images, &cx, &cy);
        EXPECT_EQ(cx, imageSize);
        EXPECT_EQ(ImageList_GetImageCount(images), 8);
        RECT client, tbRect, container, status;
        GetClientRect(main, &client);
        GetWindowRect(tb, &tbRect);
        GetWindowRect(g_hFormContainer, &container);
        GetWindowRect(g_hStatusBar, &status);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&tbRect), 2);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&container), 2);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&status), 2);
        EXPECT_EQ(tbRect.top, 0);
        EXPECT_EQ(tbRect.right - tbRect.left, client.right);
        EXPECT_EQ(container.left, 0);
        EXPECT_EQ(container.top, tbRect.bottom);
        EXPECT_EQ(container.right - container.left, client.right);
        EXPECT_EQ(container.bottom, status.top);
        EXPECT_EQ(status.bottom, client.bottom);
    };
    check(32);
    OnResizeToolbar(main);
    EXPECT_TRUE(gToolBar.IsSmall());
    EXPECT_EQ(GetToolbarSize(), 1u);
    check(16);
    // Resizing keeps the layout.
    SetWindowPos(main, nullptr, 0, 0, 600, 450, SWP_NOMOVE | SWP_NOZORDER);
    check(16);
    OnResizeToolbar(main);
    EXPECT_EQ(GetToolbarSize(), 0u);
    check(32);
}

TEST_F(MainWindowTest, SleepAndWake)
{
    Create();
    EXPECT_EQ(g_Loading, 0);
    GoToSleep(main);
    EXPECT_EQ(g_Sleeping, 1);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_FALSE(IsWindowEnabled(main));
    // Nothing wakes the window while the data files are still loading.
    g_Loading = 1;
    SendMessageA(main, PW_WAKEUP, 0, 0);
    EXPECT_EQ(g_Sleeping, 1);
    g_Loading = 0;
    SendMessageA(main, PW_WAKEUP, 0, 0);
    EXPECT_EQ(g_Sleeping, 0);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_TRUE(IsWindowEnabled(main));
    // The menu's Sleep command.
    SendMessageA(main, WM_COMMAND, IDM_SLEEP, 0);
    EXPECT_EQ(g_Sleeping, 1);
}

TEST_F(MainWindowTest, SystemCloseAsksTwiceWithTwoDecodeJobs)
{
    key.SetDword("ConfirmExit", 1);
    Create();
    ASSERT_EQ(GetConfirmExit(), 1u);
    g_MainDecodeJobs.assign(2, nullptr);
    boxes.SetAnswer(IDYES); // Yes to the first question; not OK, so Cancel to the second
    EXPECT_EQ(SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Really close Pellwick?");
    EXPECT_EQ(shown[0].caption, "Pellwick");
    EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(shown[1].text, "Pellwick is still decoding 2 files.\nAre you sure you want to exit?\n");
    EXPECT_EQ(shown[1].caption, "Decoder");
    EXPECT_EQ(shown[1].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONEXCLAMATION));
    EXPECT_TRUE(IsWindow(main));

    boxes.Clear();
    boxes.SetAnswer(IDNO);
    SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(IsWindow(main));

    boxes.Clear();
    g_MainDecodeJobs.clear();
    boxes.SetAnswer(IDYES);
    SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(MainWindowTest, ExitCommandClosesWithoutAsking)
{
    key.SetDword("ConfirmExit", 1);
    Create();
    g_MainDecodeJobs.assign(2, nullptr);
    SendMessageA(main, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(g_Closing, 1);
}

TEST_F(MainWindowTest, CommandResults)
{
    Create();
    EXPECT_EQ(SendMessageA(main, WM_COMMAND, 150, 0), 1);  // a plug-in id with no plug-in
    EXPECT_EQ(SendMessageA(main, WM_COMMAND, IDM_NOTHING, 0), 0);
    EXPECT_EQ(SendMessageA(main, WM_COMMAND, IDM_TB_GO, 0), 0);
    EXPECT_TRUE(IsWindow(main));

    // The Hang Up item's check mark follows the setting.
    UINT before = GetHangupAfterSearch();
    SendMessageA(main, WM_COMMAND, IDM_HANGUPWHENDONE, 0);
    EXPECT_NE(GetHangupAfterSearch(), before);
    EXPECT_EQ((GetMenuState(g_hMainMenu, IDM_HANGUPWHENDONE, MF_BYCOMMAND) & MF_CHECKED) != 0,
              GetHangupAfterSearch() != 0);
    // A dial-up event under its registered name is taken, as PW_RASNOTIFY is.
    ASSERT_NE(g_RasDialEventMessage, 0u);
    EXPECT_EQ(SendMessageA(main, g_RasDialEventMessage, 1, 0), 0);
    EXPECT_EQ(SendMessageA(main, PW_RASNOTIFY, 1, 0), 0);
}

TEST_F(MainWindowTest, SettingsCommandsOpenTheSheetOverTheWindow)
{
    Create();
    for (UINT id : {static_cast<UINT>(IDM_SETTINGS), static_cast<UINT>(IDM_TB_SETTINGS)}) {
        HWND owner = nullptr;
        char caption[64] = {};
        pwtest::ModalOutcome outcome = pwtest::RunModal(
            [&] { return SendMessageA(main, WM_COMMAND, id, 0); },
            [&](HWND sheet) {
                owner = GetWindow(sheet, GW_OWNER);
                GetWindowTextA(sheet, caption, sizeof caption);
                pwtest::DialogDriver(sheet).Cancel();
            });
        EXPECT_TRUE(outcome.closedByScript) << id;
        EXPECT_EQ(outcome.result, 0) << id;
        EXPECT_EQ(owner, main) << id;
        EXPECT_STREQ(caption, "Pellwick Settings") << id;
    }
    EXPECT_TRUE(IsWindow(main));
}

// The one open post editor; null when there is none or more than one.
HWND OnlyPostEditor() { return PostEditor::OpenCount() == 1 ? PostEditor::OpenWindow(0) : nullptr; }

TEST_F(MainWindowTest, PostEditorDoneTakesOnlyOpenEditors)
{
    Create();
    pwtest::TempDir posts;
    gSettings.Set("PostFolder", posts.Path());
    SetFrom("before@example.invalid");
    SendMessageA(main, WM_COMMAND, IDM_POSTARTICLE, 0);
    HWND editor = OnlyPostEditor();
    ASSERT_NE(editor, nullptr);
    HWND stranger = CreateWindowExA(0, "STATIC", "not an editor", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    g_hInstance, nullptr);
    SetDlgItemTextA(editor, PostEditor::kFromField, "poster@example.invalid");
    SendMessageA(main, PW_FORMDONE, 32778, reinterpret_cast<LPARAM>(stranger));
    EXPECT_TRUE(IsWindow(stranger));
    EXPECT_STREQ(GetFrom(), "before@example.invalid");
    SendMessageA(main, PW_FORMDONE, 32778, 0);
    EXPECT_TRUE(IsWindow(editor));
    // The From that counts is the article's, as Send stored it.
    SetDlgItemTextA(editor, PostEditor::kSubjectField, "s");
    SetDlgItemTextA(editor, PostEditor::kGroupField, "pellwick.test");
    ASSERT_TRUE(PostEditor::FromWindow(editor)->OnSend());
    SendMessageA(main, PW_FORMDONE, 32778, reinterpret_cast<LPARAM>(editor));
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_STREQ(GetFrom(), "poster@example.invalid");
    EXPECT_EQ(PostEditor::FromWindow(editor), nullptr);
    DestroyWindow(stranger);
    pwtest::PumpFor(50);   // the editor's own notice finds no editor any more
    gSettings.values.erase("PostFolder");
}

TEST_F(MainWindowTest, PostEditorDoneLeavesAnUnsentEditorOpen)
{
    // The notice is only a message number any program can post to the main window, and a
    // late one can name an editor that is open again with new text: an editor whose
    // article has not been stored is not closed, or the typed article would be lost.
    Create();
    pwtest::TempDir posts;
    gSettings.Set("PostFolder", posts.Path());
    SetFrom("before@example.invalid");
    SendMessageA(main, WM_COMMAND, IDM_POSTARTICLE, 0);
    HWND editor = OnlyPostEditor();
    ASSERT_NE(editor, nullptr);
    SetDlgItemTextA(editor, PostEditor::kFromField, "typed@example.invalid");
    SetDlgItemTextA(editor, PostEditor::kBodyField, "a long article not yet sent");
    SendMessageA(main, PW_FORMDONE, 32778, reinterpret_cast<LPARAM>(editor));
    ASSERT_TRUE(IsWindow(editor));
    EXPECT_STREQ(GetFrom(), "before@example.invalid");
    char body[64] = {};
    GetDlgItemTextA(editor, PostEditor::kBodyField, body, sizeof body);
    EXPECT_STREQ(body, "a long article not yet sent");

    SetDlgItemTextA(editor, PostEditor::kSubjectField, "s");
    SetDlgItemTextA(editor, PostEditor::kGroupField, "pellwick.test");
    SendMessageA(editor, WM_COMMAND, PostEditor::kSend, 0);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !IsWindow(editor); }, 5000));
    EXPECT_STREQ(GetFrom(), "typed@example.invalid");
    gSettings.values.erase("PostFolder");
}

TEST_F(MainWindowTest, PostArticleCommandOpensTheEditorAndSendRemembersFrom)
{
    Create();
    pwtest::TempDir posts;
    gSettings.Set("PostFolder", posts.Path());
    SetFrom("first@pellwick.test");
    SendMessageA(main, WM_COMMAND, IDM_POSTARTICLE, 0);
    pwtest::PumpFor(100);
    HWND editor = OnlyPostEditor();
    ASSERT_NE(editor, nullptr);
    char title[32] = {};
    GetWindowTextA(editor, title, sizeof title);
    EXPECT_STREQ(title, "Post");
    RECT rc;
    GetWindowRect(editor, &rc);
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    EXPECT_EQ(GetWindow(editor, GW_OWNER), main);
    EXPECT_EQ(GetFocus(), GetDlgItem(editor, PostEditor::kSubjectField));
    char from[128] = {};
    GetDlgItemTextA(editor, PostEditor::kFromField, from, sizeof from);
    EXPECT_STREQ(from, "first@pellwick.test");

    SetDlgItemTextA(editor, PostEditor::kFromField, "  second@pellwick.test ");
    SetDlgItemTextA(editor, PostEditor::kSubjectField, "hello");
    SetDlgItemTextA(editor, PostEditor::kGroupField, "pellwick.test.post");
    std::string file = PostEditor::FromWindow(editor)->PostFilePath();
    SendMessageA(editor, WM_COMMAND, PostEditor::kSend, 0);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !IsWindow(editor); }, 5000));
    EXPECT_STREQ(GetFrom(), "second@pellwick.test");
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes.find("From: second@pellwick.test\r\n"), 0u) << bytes;

    // The next new post starts with the From address just used.
    SendMessageA(main, WM_COMMAND, IDM_POSTARTICLE, 0);
    editor = OnlyPostEditor();
    ASSERT_NE(editor, nullptr);
    GetDlgItemTextA(editor, PostEditor::kFromField, from, sizeof from);
    EXPECT_STREQ(from, "second@pellwick.test");
    // Closing the main window closes its editors.
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(PostEditor::OpenCount(), 0);
    gSettings.values.erase("PostFolder");
}

TEST_F(MainWindowTest, CopyDataTakesOnlyKindOne)
{
    Create();
    char path[] = "C:\\x.nzb";
    COPYDATASTRUCT data = {2, sizeof path, path};
    EXPECT_EQ(SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
    data.dwData = 1;
    EXPECT_EQ(SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
    data.cbData = 3; // no NUL within cbData: "C:\" is taken, and is no NZB file
    EXPECT_EQ(SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
}

// A finished-job notice carries a reference of its own to the job: the main window
// releases it once, whatever else it does with the notice. Its lParam is only a number
// any program can post: one that is not a job the window handed out is never touched.
TEST_F(MainWindowTest, FinishedJobNoticeReleasesItsReference)
{
    Create();
    auto* job = new JobDecode("set", 1, "", "", "", "", 0, false, false, 0);
    job->AddRef();   // the test's own
    job->AddRef();   // the notice's
    job->State = kJobFinished;   // never claimed by the worker
    ListMainDecodeJob(job);
    ASSERT_TRUE(g_PW);
    job->AddRef();   // the queue's
    g_PW->GetQueue()->AddJob(job, false);
    SendMessageA(main, PW_OWNERNOTIFICATION, PW_JOBFINISHED, reinterpret_cast<LPARAM>(job));
    EXPECT_EQ(job->RefCount, 1);
    EXPECT_TRUE(g_MainDecodeJobs.empty());
    // Another copy of the notice, and notices with garbage, as another program could post
    // them: the program runs on and the job keeps its reference.
    for (LPARAM forged : {reinterpret_cast<LPARAM>(job), static_cast<LPARAM>(0x0000DEAD0000BEEFll), LPARAM(1)})
        EXPECT_EQ(SendMessageA(main, PW_OWNERNOTIFICATION, PW_JOBFINISHED, forged), 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(job->RefCount, 1);
    job->Release();
}

// Creating the window loads the data files; a PW_LOADFILES any program may post would
// load them again over what changed since (and add a second tray icon): it is ignored.
TEST_F(MainWindowTest, DataFilesAreLoadedOncePerRun)
{
    Create();
    const int before = gTwitList.GetCount();
    gTwitList.Add("added after loading");
    SendMessageA(main, PW_LOADFILES, 0, 0);
    EXPECT_EQ(gTwitList.GetCount(), before + 1);
    std::string errors;
    pwtest::ReadFileBytes(GetLogFolderPath() + "errorlog.txt", errors);
    EXPECT_NE(errors.find("A request to load the data files again is ignored"), std::string::npos)
        << GetLogFolderPath() << "\n" << errors;
}

// Log-off or shut-down: the query is answered yes, and WM_ENDSESSION saves everything at
// once, without the closing questions (confirmation on, two decodes pending), since the
// process may be ended as soon as it returns.
TEST_F(MainWindowTest, EndingTheWindowsSessionSavesEverythingWithoutQuestions)
{
    key.SetDword("ConfirmExit", 1);
    key.SetDword("ByteLogOption", 1);
    key.SetDword("RememberHighest", 0);
    {
        CGroupList list;
        list.Add(new CGroup("pellwick.end", 0, "", "", "", ""));
        ASSERT_TRUE(list.Save((dataDir / "end.lst").c_str(), 0));
    }
    Create();
    auto* session = new CSearchSession("end.lst", dataDir.Path(), "*", "", 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(session->Create(g_hFormContainer));
    ASSERT_NE(session->GetGroupList(), nullptr);
    ASSERT_EQ(session->GetGroupList()->GetCount(), 1);
    session->GetGroupList()->GetAt(0)->m_highestScanned = 4321;
    gTwitList.Add("end of session twit");
    CMsgId* id = nullptr;
    gMsgIdManager.Add("<end-of-session@pellwick.test>", &id);
    AddTimeStampedFileToGlobalHistoryList("endofsession.bin", true);
    g_ByteTotals["end.of.session.server"] = 12345;
    SetFrom("end-of-session@pellwick.test");
    g_MainDecodeJobs.assign(2, nullptr);

    EXPECT_EQ(SendMessageA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(SendMessageA(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF), 0);   // cancelled: nothing happens
    EXPECT_TRUE(IsWindow(main));
    SendMessageA(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(boxes.Count(), 0u);
    // The stopped engine's jobs are no longer waited for: a late notice finds none.
    EXPECT_TRUE(g_MainDecodeJobs.empty());
    g_MainDecodeJobs.clear();

    CGroupList saved;
    ASSERT_EQ(saved.Load((dataDir / "end.lst").c_str(), false), DataFileStatus::Read);
    ASSERT_EQ(saved.GetCount(), 1);
    EXPECT_EQ(saved.GetAt(0)->m_nextArticle.Value(), 4321u);
    struct File {
        std::string path;
        const char* holds;
    } files[] = {
        {dataDir / "twits.txt", "end of session twit"},
        {dataDir / "pellwk.mdx", "end-of-session@pellwick.test"},
        {dataDir / "pellwk.hst", "endofsession.bin"},
        {dataDir / "bytes.txt", "end.of.session.server"},
    };
    for (const File& f : files) {
        std::string text;
        EXPECT_TRUE(pwtest::ReadFileBytes(f.path, text)) << f.path;
        EXPECT_NE(text.find(f.holds), std::string::npos) << f.path;
    }
    EXPECT_NE(GetFileAttributesA(GetScheduleFilePath().c_str()), INVALID_FILE_ATTRIBUTES) << GetScheduleFilePath();
    EXPECT_EQ(key.GetString("From"), "end-of-session@pellwick.test");
    // The message loop's end does not run the shut-down a second time.
    EXPECT_TRUE(g_SessionEnded);
    g_SessionEnded = false;
    g_ByteTotals.erase("end.of.session.server");
}

// Draws the window into a bitmap file under the build folder (for a person to look at)
// and checks the size rule for this display.
// "winshow" comes from the registry: a value the program never stores (hide, minimise
// without activation, garbage) must not leave the main window unseen at start.
TEST_F(MainWindowTest, StoredShowStateOnlyNormalOrMaximised)
{
    struct {
        uint32_t stored;
        bool zoomed;
    } cases[] = {{SW_SHOWNORMAL, false}, {SW_MAXIMIZE, true}, {SW_HIDE, false}, {0xFFFFFFFF, false}, {77, false}};
    g_FirstInstance = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored));
        main = CreateMainWindow(g_hInstance);
        ASSERT_NE(main, nullptr);
        key.SetDword("wintop", 100);
        key.SetDword("winleft", 100);
        key.SetDword("winright", 700);
        key.SetDword("winbottom", 500);
        key.SetDword("winshow", c.stored);
        EXPECT_TRUE(RestoreWindowPosition(main));
        pwtest::PumpFor(50);
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_FALSE(IsIconic(main));
        EXPECT_EQ(IsZoomed(main) != FALSE, c.zoomed);
        DestroyWindow(main);
        main = nullptr;
        pwtest::PumpFor(20);
    }
}

TEST_F(MainWindowTest, Screenshot)
{
    Create();
    HDC screen = GetDC(nullptr);
    int lines = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    if (const char* expect = std::getenv("PW_EXPECT_DISPLAY_HEIGHT")) {
        EXPECT_EQ(lines, std::atoi(expect));
    }
    RECT rc;
    GetWindowRect(main, &rc);
    SIZE want = MainWindowSizeFor(lines);
    EXPECT_EQ(rc.right - rc.left, want.cx);
    EXPECT_EQ(rc.bottom - rc.top, want.cy);
    pwtest::PumpFor(300);
    EXPECT_TRUE(pwtest::SaveWindowScreenshot(main, "mainwindow_" + std::to_string(lines)));
}

// The shut-down can run while the main window still exists (the loop ended by its own
// quit, as with -nothing or an engine that did not start), and its waits deliver sent
// messages: a WM_ENDSESSION then must not start a second shut-down inside the first.
int gExitPluginCalls = 0;
HWND gEndSessionTarget = nullptr;
void EndSessionDuringExit()
{
    ++gExitPluginCalls;
    SendMessageA(gEndSessionTarget, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
}

TEST_F(MainWindowTest, EndOfSessionDuringTheShutDownDoesNotRunItAgain)
{
    Create();
    auto saved = gMainRoadLinks.pluginsOnExit;
    gMainRoadLinks.pluginsOnExit = EndSessionDuringExit;
    gExitPluginCalls = 0;
    gEndSessionTarget = main;
    OnExitInstance();
    gMainRoadLinks.pluginsOnExit = saved;
    EXPECT_EQ(gExitPluginCalls, 1);
    g_SessionEnded = false;
}

} // namespace
