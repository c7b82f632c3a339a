// A session against the private INN2 server: the OutBox goes out before the headers (read
// back by Message-ID, accepted posts moved to Sent, a refused one kept and sent once per
// pass), and a rejected login on the login port stays in its own session.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ArticleWiring.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "connections/NNTPLinks.h"
#include "dialogs/post/PostFolders.h"
#include "engine/DownloadQueue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/UsenetArticle.h"
#include "support/LoopbackListener.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/RawNntpReader.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

// The fixture points g_NNTPServerLookup at one of these. It answers only "news_port", with the
// port of the open INN2 server, and hands back the caller's own default for any other key, so a
// server entry cannot steer a session anywhere else.
class InnServer : public NNTPServerLookup {
public:
    int GetServerInt(const char*, const char* key, int def) override
    {
        return strcmp(key, "news_port") == 0 ? pwtest::InnPort("port") : def;
    }
    // A null default becomes an empty string, because constructing a std::string from a null
    // pointer is undefined.
    std::string GetServerString(const char*, const char*, const char* def) override { return def ? def : ""; }
};

// Reads the first column of a row, since the zeroed item leaves iSubItem at 0. The control writes
// into the local buffer and cuts text beyond 1023 characters, so a search for words near the end
// of a very long line would miss them.
std::string ItemText(HWND list, int row)
{
    char text[1024] = {};
    LVITEMA item = {};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Counts the log rows that contain the text, not its occurrences: a row holding it twice counts
// once. Rows stay from one refresh to the next, so the tests compare with an earlier count or
// expect a running total. A log without a list view gives 0.
int LogCount(CSearchSession* s, const std::string& line)
{
    HWND list = s->m_log.GetListView();
    int n = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    int found = 0;
    for (int i = 0; i < n; ++i)
        if (ItemText(list, i).find(line) != std::string::npos)
            ++found;
    return found;
}

// Returns bare file names without the folder, in the order the file system lists them. A missing
// folder and a folder without .nws files both give an empty vector, so an empty result alone does
// not prove that the folder exists.
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> out;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*.nws").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    // FindFirstFileA has already filled f with the first match, so the name is stored before the
    // next one is asked for.
    do
        out.push_back(f.cFileName);
    while (FindNextFileA(h, &f));
    FindClose(h);
    return out;
}

std::string UniqueId(const char* tag)
{
    static int n = 0;
    return "<" + std::string(tag) + "-" + std::to_string(GetTickCount64()) + "-" +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n) + "@pellwick.test>";
}

// Gives each test its own temporary data folder, settings and parent window. A test fills the
// OutBox with AddPost, makes a session with Open, runs it with RefreshPass or PumpTicking, and
// then checks three places: the server, the folders and the session log.
class SessionPostingInn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSwitches();
        pwtest::StartWinsock();
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
        InitCommonControlsEx(&icc);
        SetConfigDefaults();
        port = pwtest::InnPort("port");
        authPort = pwtest::InnPort("auth_port");
        // Without both ports no test here can run. A fatal failure in SetUp skips the test body,
        // but TearDown still runs, with container still null.
        ASSERT_GT(port, 0);
        ASSERT_GT(authPort, 0);
        pwtest::KeepRecordDataIn(dir.Path());
        SetPostFolder((dir / "posts").c_str());
        // The folder is given both to the setter and to gSettings, so that the value in use and
        // the stored one agree. A test that moves the post folder has to change both as well.
        gSettings.Set("PostFolder", (dir / "posts").c_str());
        SetGroupListFolder(dir.Path().c_str());
        SetPartsDir((dir / "parts").c_str());
        SetPicDir((dir / "att").c_str());
        SetLogFolder(dir.Path().c_str());
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetSPA(0);
        SetUseCacheFile(0);
        SetUseXover(1);
        SetSubjectSize(1);
        // With the retry off, a rejected login takes the authorization failure path that the login
        // tests wait for. One test turns it on to see the other path.
        SetRetryPassword(0);
        SetNewsServer("127.0.0.1");
        SetNewsPort(std::to_string(port).c_str());
        WireConfigLinks();
        WireArticleLinks();
        // The global keeps a pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        g_NNTPServerLookup = &lookup;
        folders.SetRoot(dir / "posts");
        // CreateDirectoryA makes only the last level of a path, so the root comes before the
        // OutBox. The Sent folder is deliberately not made here: the posting code has to create
        // it, and one test puts a plain file in its place.
        CreateDirectoryA((dir / "posts").c_str(), nullptr);
        CreateDirectoryA(folders.GetOutBox().c_str(), nullptr);
        container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 820, 520, nullptr, nullptr,
                                    g_hInstance, nullptr);
    }
    void TearDown() override
    {
        // Frees the sessions that Open created, which the tests themselves never delete. It comes
        // first because the sessions are children of container and may still use the server lookup
        // while they end.
        DeleteAllSessions();
        // Each session's end saved the settings: the data folders must still be the test's own.
        EXPECT_EQ(pwtest::DataFoldersOutside(dir.Path()), "");
        g_NNTPServerLookup = nullptr;
        DestroyWindow(container);
        SetLogFolder("");
    }
    // Runs the message loop until done() holds or ms milliseconds have passed, and returns whether
    // it held. Sessions work through window messages, and the connections also need OnTickAll,
    // which is called here at intervals of at least 200 ms.
    bool PumpTicking(const std::function<bool()>& done, unsigned ms)
    {
        DWORD last = GetTickCount();
        return pwtest::PumpUntil([&] {
            // The unsigned subtraction stays right when the tick counter wraps to 0: with last 100
            // ms before the wrap and now 100 ms after it, the difference is still 200.
            if (GetTickCount() - last >= 200) {
                last = GetTickCount();
                CPWNNTP::OnTickAll();
            }
            return done();
        }, ms);
    }
    // A post file in the OutBox under the name the editor gives it (or another one).
    std::string AddPost(const std::string& id, const char* subject, const std::string& fileName = "")
    {
        UsenetArticle a;
        a.SetHeader("From", "Tester <tester@pellwick.test>");
        // Posts go to this group whichever group the session has open, because the server files an
        // article by its Newsgroups header. Tests that open pellwick.test therefore look for their
        // posts in pellwick.test.post.
        a.SetHeader("Newsgroups", "pellwick.test.post");
        // A null subject leaves the header out altogether instead of writing an empty one, which
        // is how a test makes a post that the server refuses.
        if (subject)
            a.SetHeader("Subject", subject);
        a.SetHeader("Message-ID", id);
        a.SetBody("posted from a session\r\n");
        std::string name = fileName.empty() ? PostFileName(id) : fileName;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(a.Save(folders.GetOutBox() + "\\" + name));
        return name;
    }
    // Writes a group list file into the test's folder and opens a session on it. With the default
    // listPort of 0 and no user the session talks to the open server; the login tests pass
    // authPort with a user and password. The caller must not delete the result, as TearDown ends
    // the sessions.
    CSearchSession* Open(const char* list, std::vector<const char*> groups, int listPort = 0,
                         const char* user = "", const char* password = "", const char* chain = "")
    {
        CGroupList l;
        for (const char* g : groups)
            l.Add(new CGroup(g, 0, "", "", "", ""));
        l.m_port = static_cast<uint32_t>(listPort);
        l.m_user = user;
        l.m_password = password;
        l.SetNextListName(chain);
        // The list is saved before the session is made, because the constructor gets only the
        // list's name and folder, not the object.
        EXPECT_TRUE(l.Save((dir / list).c_str(), 0));
        auto* s = new CSearchSession(list, dir.Path(), "*", "", 0, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        return s;
    }
    // Asks the server over a connection of its own, so the answer does not depend on what the
    // session believes. Reply 221 means the article exists; any other reply, or an empty one,
    // counts as not posted.
    bool Posted(const std::string& id)
    {
        std::string head = pwtest::RawNntpReader(port).Command("HEAD " + id, true);
        return head.compare(0, 3, "221") == 0;
    }
    // One online refresh: the OutBox, then the headers of the current group.
    bool RefreshPass(CSearchSession* s)
    {
        // The log still holds the lines of earlier passes, so the wait is for one line more than
        // before. On a second pass the count starts at 1 and must reach 2; a plain "greater than
        // 0" would be met at once, before anything had been sent.
        int before = LogCount(s, "Downloading subjects from");
        s->OnRefresh(true);
        // Both conditions are needed: the log line shows that the posts are over and the header
        // job has begun, and the idle connection shows that this job has ended. The pass may take
        // up to two minutes.
        return PumpTicking([&] {
            return LogCount(s, "Downloading subjects from") > before && s->GetConnection() &&
                   !s->GetConnection()->IsJobActive();
        }, 120000);
    }
    // Members are destroyed in reverse order, so the configuration key and the temporary folder
    // outlive the members declared after them.
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    PostFolders folders;
    InnServer lookup;
    pwtest::MessageBoxRecorder boxes;
    // Parent window of the sessions, null until the last step of SetUp.
    HWND container = nullptr;
    int port = 0;
    int authPort = 0;
};

TEST_F(SessionPostingInn, TwoPostsGoOutAndToSentBeforeTheHeaders)
{
    std::string first = UniqueId("one"), second = UniqueId("two");
    AddPost(first, "first post from a session");
    AddPost(second, "second post from a session");
    CSearchSession* s = Open("post.lst", {"pellwick.test.post"});
    CheckDlgButton(s->GetSearchPage(), IDC_SS_ALL, BST_CHECKED);
    CheckDlgButton(s->GetSearchPage(), IDC_SS_NEW, BST_UNCHECKED);
    ASSERT_TRUE(RefreshPass(s));
    EXPECT_TRUE(Posted(first));
    EXPECT_TRUE(Posted(second));
    // An empty OutBox together with two files in Sent shows that the posts were moved, neither
    // copied nor deleted.
    EXPECT_TRUE(Files(folders.GetOutBox()).empty());
    std::vector<std::string> sent = Files(folders.GetSent());
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(LogCount(s, "Downloading subjects from"), 1);   // once, after both posts
    // The headers fetched afterwards already hold both posts.
    EXPECT_GE(s->GetArticleList()->GetArticleCount(), 2);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SessionPostingInn, ARefusedPostStaysInTheOutBoxAndGoesOutOncePerPass)
{
    // The folder may list either file first, so the refused post can come before or after the good
    // one. The good one must get through in both cases.
    std::string bad = UniqueId("bad"), good = UniqueId("good");
    std::string badName = AddPost(bad, nullptr);   // no Subject: INN2 answers 441
    AddPost(good, "accepted next to a refused one");
    CSearchSession* s = Open("refused.lst", {"pellwick.test"});
    ASSERT_TRUE(RefreshPass(s));
    EXPECT_TRUE(Posted(good));
    EXPECT_FALSE(Posted(bad));
    EXPECT_EQ(Files(folders.GetOutBox()), std::vector<std::string>{badName});
    EXPECT_EQ(Files(folders.GetSent()).size(), 1u);
    EXPECT_EQ(LogCount(s, "was not accepted by the server"), 1);
    EXPECT_GE(LogCount(s, "441"), 1);   // the server's own reply in the session log
    std::string errors;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", errors));
    EXPECT_NE(errors.find("Post4(): 441"), std::string::npos);
    // The next pass tries it once more, and once only.
    ASSERT_TRUE(RefreshPass(s));
    // The count runs over both passes, so 2 means one attempt in each.
    EXPECT_EQ(LogCount(s, "was not accepted by the server"), 2);
    EXPECT_EQ(Files(folders.GetOutBox()), std::vector<std::string>{badName});
}

// How many articles of the group carry this subject on the server.
int CountOnServer(int port, const char* group, const std::string& subject)
{
    pwtest::RawNntpReader r(port);
    // XHDR with a range works on the selected group, so GROUP has to come first on the same
    // connection. The range "1-" runs from article 1 to the newest.
    r.Command(std::string("GROUP ") + group, false);
    std::string lines = r.Command("XHDR Subject 1-", true);
    int n = 0;
    // Counts occurrences in the whole reply. That equals the number of articles only because the
    // callers pass a subject with a unique tag, which appears once in each.
    for (size_t at = lines.find(subject); at != std::string::npos; at = lines.find(subject, at + 1))
        ++n;
    return n;
}

// A post is moved to Sent by the path it was read from: one without a Message-ID, or filed
// under a name of its own, goes out once however many refreshes follow.
TEST_F(SessionPostingInn, PostsWithoutAMessageIdOrUnderOtherNamesGoOutOnce)
{
    // A post without a Message-ID cannot be looked up with HEAD, so the unique tag goes into the
    // subject and the articles are counted by it. The server would give each repeat a new ID and
    // accept it, so a resend would show up as a count of 2.
    const std::string tag = UniqueId("noid");
    const std::string noIdSubject = "no message-id " + tag, oddSubject = "odd name " + tag;
    // Built by hand because AddPost always sets a Message-ID.
    UsenetArticle a;
    a.SetHeader("From", "Tester <tester@pellwick.test>");
    a.SetHeader("Newsgroups", "pellwick.test.post");
    a.SetHeader("Subject", noIdSubject);
    a.SetBody("posted without a message-id\r\n");
    ASSERT_TRUE(a.Save(folders.GetOutBox() + "\\no id.nws"));
    ASSERT_EQ(a.GetHeader("Message-ID"), "");
    std::string oddId = UniqueId("odd");
    AddPost(oddId, oddSubject.c_str(), "odd name.nws");
    CSearchSession* s = Open("noid.lst", {"pellwick.test"});
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_TRUE(RefreshPass(s)) << pass;
    EXPECT_TRUE(Files(folders.GetOutBox()).empty());
    std::vector<std::string> sent = Files(folders.GetSent());
    // The listing order is not guaranteed, so the names are sorted before they are compared.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"no id.nws", "odd name.nws"}));
    EXPECT_EQ(CountOnServer(port, "pellwick.test.post", noIdSubject), 1);
    EXPECT_EQ(CountOnServer(port, "pellwick.test.post", oddSubject), 1);
    EXPECT_EQ(LogCount(s, "could not be moved to Sent"), 0);
}

// A post the server took that cannot be moved to Sent stays in the OutBox, is logged, and is
// not sent again for the rest of the run.
TEST_F(SessionPostingInn, ASentPostThatCannotBeMovedIsNotSentAgainInTheRun)
{
    const std::string tag = UniqueId("stuck");
    const std::string subject = "cannot be moved " + tag;
    const std::string name = AddPost(tag, subject.c_str());
    // A file stands where the Sent folder would be.
    ASSERT_TRUE(pwtest::WriteFileBytes(folders.GetSent(), "a file, not a folder"));
    CSearchSession* s = Open("stuck.lst", {"pellwick.test"});
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_TRUE(RefreshPass(s)) << pass;
    EXPECT_TRUE(Posted(tag));
    EXPECT_EQ(CountOnServer(port, "pellwick.test.post", subject), 1);
    // One line for three passes: the later passes neither send the post nor try the move with a
    // new report.
    EXPECT_EQ(LogCount(s, "could not be moved to Sent"), 1);
    EXPECT_EQ(LogCount(s, "was not accepted"), 0);   // never offered again (INN2 would refuse a duplicate)
    EXPECT_EQ(Files(folders.GetOutBox()), std::vector<std::string>{name});
    std::string errors;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", errors));
    EXPECT_NE(errors.find("not sent again in this run"), std::string::npos);
}

// An OutBox that cannot be listed is an error in the session log, not an empty OutBox; the
// headers still come.
TEST_F(SessionPostingInn, AnOutBoxThatCannotBeListedIsReported)
{
    // Windows does not allow "|" in a file name, so listing this folder fails with an error that
    // differs from a plain "no files found".
    SetPostFolder((dir / "bad|posts").c_str());
    gSettings.Set("PostFolder", (dir / "bad|posts").c_str());
    CSearchSession* s = Open("unlisted.lst", {"pellwick.test"});
    ASSERT_TRUE(RefreshPass(s));
    EXPECT_EQ(LogCount(s, "cannot be read (error"), 1);
}

TEST_F(SessionPostingInn, APostFileThatCannotBeReadDoesNotHoldBackTheOnesAfterIt)
{
    std::string a = UniqueId("first"), b = UniqueId("second");
    AddPost(a, "one of two");
    AddPost(b, "the other of two");
    // Whichever the OutBox lists first is locked, so the other one comes after it.
    std::vector<std::string> listed = Files(folders.GetOutBox());
    ASSERT_EQ(listed.size(), 2u);
    // PostFileName is the name AddPost used, so it tells which of the two IDs belongs to the file
    // listed first.
    const bool aFirst = listed[0] == PostFileName(a);
    const std::string lockedId = aFirst ? a : b, freeId = aFirst ? b : a;
    // Share mode 0 makes any other attempt to open the file fail while this handle is open, yet
    // the file still appears in the folder listing.
    HANDLE lock = CreateFileA((folders.GetOutBox() + "\\" + listed[0]).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    CSearchSession* s = Open("locked.lst", {"pellwick.test"});
    // The result is kept and checked only after the handle is closed. An ASSERT before that would
    // leave the test with the file still locked, and the temporary folder could not be removed.
    bool passed = RefreshPass(s);
    CloseHandle(lock);
    ASSERT_TRUE(passed);
    EXPECT_TRUE(Posted(freeId));
    EXPECT_FALSE(Posted(lockedId));
    EXPECT_EQ(Files(folders.GetOutBox()), std::vector<std::string>{listed[0]});
    EXPECT_EQ(Files(folders.GetSent()).size(), 1u);
    // Once it can be read again, the next pass sends it.
    ASSERT_TRUE(RefreshPass(s));
    EXPECT_TRUE(Posted(lockedId));
    EXPECT_TRUE(Files(folders.GetOutBox()).empty());
}

TEST_F(SessionPostingInn, ARefreshAskedWhileAPostIsUnderWayDoesNotCutItOff)
{
    std::string id = UniqueId("underway");
    AddPost(id, "posted while another refresh is asked");
    CSearchSession* s = Open("underway.lst", {"pellwick.test"});
    // RefreshPass cannot be used here, because the second refresh has to come between the start of
    // the post and the wait for its end. The wait below uses the same two conditions.
    int before = LogCount(s, "Downloading subjects from");
    ASSERT_EQ(s->OnRefresh(true), 0);   // the post has started
    ASSERT_TRUE(s->GetConnection() && s->GetConnection()->IsJobActive());
    s->OnRefresh(true);                  // e.g. the Refresh button, before the server answered
    ASSERT_TRUE(PumpTicking([&] {
        return LogCount(s, "Downloading subjects from") > before && s->GetConnection() &&
               !s->GetConnection()->IsJobActive();
    }, 120000));
    EXPECT_TRUE(Posted(id));
    EXPECT_TRUE(Files(folders.GetOutBox()).empty());
    EXPECT_EQ(Files(folders.GetSent()).size(), 1u);
}

TEST_F(SessionPostingInn, AnOfflineRefreshSendsNothing)
{
    std::string id = UniqueId("offline");
    std::string name = AddPost(id, "kept for the next online refresh");
    CSearchSession* s = Open("offline.lst", {"pellwick.test"});
    // An offline refresh returns 1, where an online one that has started a post returns 0.
    EXPECT_EQ(s->OnRefresh(false), 1);
    // Gives a connection started by mistake some time to show itself before the checks.
    pwtest::PumpFor(200);
    EXPECT_EQ(s->GetConnection(), nullptr);
    EXPECT_EQ(Files(folders.GetOutBox()), std::vector<std::string>{name});
    EXPECT_FALSE(Posted(id));
}

TEST_F(SessionPostingInn, AWrongPasswordFailsInItsOwnSessionOnly)
{
    CSearchSession* other = Open("other.lst", {"pellwick.test"});
    CArticleInfo a;
    a.SetSubject("waiting in the other session");
    // This queued item is the witness: if the failure were handled in the wrong session, its log
    // or its queue count would change.
    other->GetQueue()->Add(&a, nullptr, other->GetGroupList()->GetCurrentGroup(), ArticleNumber(1), nullptr, 0, 0, 0,
                           false, 0, true);
    CSearchSession* s = Open("auth.lst", {"pellwick.test"}, authPort, "tester", "wrong password");
    // The session opened last is the global one; the failure must still stay in s.
    ASSERT_EQ(g_hSessionWnd, s->GetSearchPage());
    s->OnRefresh(true);
    ASSERT_TRUE(PumpTicking([&] { return LogCount(s, "**** Authorization Failure ****") > 0; }, 60000));
    EXPECT_EQ(LogCount(other, "**** Authorization Failure ****"), 0);
    EXPECT_EQ(other->GetQueue()->GetCount(), 1);
    std::string errors;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", errors));
    EXPECT_NE(errors.find("**** Authorization Failure ****"), std::string::npos);
}

TEST_F(SessionPostingInn, AWrongPasswordOfAnEarlierSessionLeavesTheLastOneAlone)
{
    // The list to chain to is saved before the failing session needs it. It has no port, user or
    // password of its own, so after the switch the session works with the open server and needs no
    // login.
    CGroupList next;
    next.Add(new CGroup("pellwick.test.post", 0, "", "", "", ""));
    ASSERT_TRUE(next.Save((dir / "next.lst").c_str(), 0));
    CSearchSession* failing =
        Open("auth.lst", {"pellwick.test"}, authPort, "tester", "wrong password", "next.lst");
    CSearchSession* last = Open("other.lst", {"pellwick.test"});
    CArticleInfo a;
    a.SetSubject("waiting in the last session");
    last->GetQueue()->Add(&a, nullptr, last->GetGroupList()->GetCurrentGroup(), ArticleNumber(1), nullptr, 0, 0, 0,
                          false, 0, true);
    ASSERT_EQ(g_hSessionWnd, last->GetSearchPage());
    failing->OnRefresh(true);
    ASSERT_TRUE(PumpTicking([&] { return LogCount(failing, "**** Authorization Failure ****") > 0; }, 60000));
    EXPECT_EQ(LogCount(last, "**** Authorization Failure ****"), 0);
    EXPECT_EQ(last->GetQueue()->GetCount(), 1);
    // The failing session chained to next.lst, whose group (on the open port) is refreshed.
    EXPECT_EQ(failing->m_strList, "next.lst");
    // The test asks for no second refresh: the session starts this one by itself after it has
    // switched lists.
    ASSERT_TRUE(PumpTicking([&] {
        return LogCount(failing, "Downloading subjects from pellwick.test.post") > 0 &&
               !failing->GetConnection()->IsJobActive();
    }, 60000));
    EXPECT_EQ(LogCount(failing, "**** Authorization Failure ****"), 1);
    EXPECT_EQ(LogCount(last, "Downloading subjects"), 0);
}

TEST_F(SessionPostingInn, WithRetryPasswordALoginFailureDoesNothingHere)
{
    SetRetryPassword(1);
    CSearchSession* s = Open("auth.lst", {"pellwick.test"}, authPort, "tester", "wrong password");
    s->OnRefresh(true);
    ASSERT_TRUE(PumpTicking([&] { return LogCount(s, "Password rejected by server") > 0; }, 60000));
    EXPECT_EQ(LogCount(s, "**** Authorization Failure ****"), 0);
    std::string errors;
    // The result is not checked, because the file need not exist when no error was logged. The
    // string then stays empty and the check below still holds.
    pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
    EXPECT_EQ(errors.find("**** Authorization Failure ****"), std::string::npos);
    SetRetryPassword(0);
}

} // namespace
