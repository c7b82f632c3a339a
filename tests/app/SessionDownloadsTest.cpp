// Queueing from a session on a real display, with the session's own downloader held by
// its pending delayed start (so nothing connects): Download Now's order, whole files
// against View Text, the questions and refusals, Download To; the Queue tab's commands,
// texts, sorting, Start At and queue files; the results finder; the NZB Search address;
// and the file-parts index against the plain scan.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/SearchSession.h"
#include "app/SessionDialogs.h"
#include "app/SessionDownloads.h"
#include "app/TabQueue.h"
#include "app/TabSearch.h"
#include "app/res/SessionDownloadsRes.h"
#include "app/res/resource.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/FileTime64.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/ArticleKey.h"
#include "headers/GroupList.h"
#include "headers/MsgIdManager.h"
#include "foundation/Log.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"
#include "support/PlainServerList.h"

namespace {

// A WM_SIZE on the container makes FitAllSessions lay the open sessions out again, so a resize in
// a test behaves as one of a real host window. The message then still goes on to DefWindowProcA,
// because the refit adds to the default handling and does not replace it.
LRESULT CALLBACK ContainerProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SIZE)
        FitAllSessions();
    return DefWindowProcA(w, m, wp, lp);
}

// A button's command as its click sends it.
void Press(HWND dialog, int id)
{
    // SendMessageA returns after the dialog procedure has handled the command, so whatever the
    // handler does, message boxes included, is over when Press comes back. Nothing checks whether
    // the button is enabled or even visible.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Makes the given rows the whole selection. Their order in the vector makes no difference to the
// list: {9, 5, 2} leaves the same state as {2, 5, 9}, which the Download Now test relies on.
void SelectRows(HWND list, const std::vector<int>& rows)
{
    // Row -1 addresses all items at once. Without this step, rows left selected by an earlier
    // command would join the new ones.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int r : rows)
        ListView_SetItemState(list, r, LVIS_SELECTED, LVIS_SELECTED);
}

// Gives the selected rows in ascending order, whatever order they were selected in, so results can
// be compared with a plain sorted vector.
std::vector<int> Selected(HWND list)
{
    std::vector<int> out;
    // The search starts after the row it is given, so -1 begins at row 0 and each hit is the start
    // of the next search. The list answers -1 when nothing more is selected, which ends the loop.
    for (int p = -1; (p = ListView_GetNextItem(list, p, LVNI_SELECTED)) >= 0;)
        out.push_back(p);
    return out;
}

// Copies the subjects out in queue order. As the strings are copies, a snapshot taken before a
// command can still be compared after the queue has moved or dropped its items.
std::vector<std::string> QueueSubjects(CDownloadQueue* q)
{
    std::vector<std::string> out;
    for (int i = 0; i < q->GetCount(); ++i)
        out.push_back(q->GetArticleInfo(i)->subject.c_str());
    return out;
}

// Each test gets its own registry key and temporary folder, and a visible container window in
// which Open creates the sessions. Settings and hooks are process-wide, so SetUp assigns what the
// tests depend on, and a test that changes one later leaves it to TearDown, to the next SetUp or
// to its own last lines.
class SessionDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSwitches();
        g_Sleeping = 0;
        g_Loading = 0;
        g_Closing = 0;
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
        InitCommonControlsEx(&icc);
        // The defaults go in before the test's own values below, so that no default can replace a
        // folder or switch set here.
        SetConfigDefaults();
        // The folder history behind Download To is stored in the registry. Pointing it at the
        // test's key keeps the user's own history out of the test and lets the test read back what
        // the dialog stored.
        SetComboHistoryKey(HKEY_CURRENT_USER, key.Path().c_str());
        pwtest::KeepRecordDataIn(dir.Path());
        SetLogFolder(dir.Path().c_str());
        SetGroupListFolder(dir.Path().c_str());
        SetMasterListFolder(dir.Path().c_str());
        SetQueueFolder(dir.Path().c_str());
        SetPartsDir((dir / "parts").c_str());
        SetPicDir((dir / "att").c_str());
        SetSubjectSize(1);
        SetSortSubjects(0);
        SetUseCacheFile(0);
        SetShowLowestPartOnly(0);
        // The queue receives a file's parts in part order with this on. The first-part-only test
        // adds parts 2, 1, 3 and expects 1, 2, 3.
        SetSortPartsBeforeQueuing(1);
        SetMsgIdSkip(0);
        SetConfirmExit(0);
        WireConfigLinks();
        SetNewsServer("127.0.0.1");
        SetNewsPort("1");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ContainerProc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = "PWDownloadsTestContainer";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        // The class stays registered between tests, so from the second SetUp in one process this
        // call fails because the name is taken. The result is not looked at, since the window
        // below is then made from the class already there.
        RegisterClassA(&wc);
        container = CreateWindowExA(0, wc.lpszClassName, "Sessions", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    820, 520, nullptr, nullptr, g_hInstance, nullptr);
        ASSERT_NE(container, nullptr);
        g_hFormContainer = container;
    }
    // The order matters. The menu hook and the list mask are globals and go first, then the
    // sessions are deleted while their parent window still exists, then the folders are checked,
    // and the container is destroyed last.
    void TearDown() override
    {
        g_QueueMenuChooser = nullptr;
        g_QueueListMask = 0;
        DeleteAllSessions();
        // Each session's end saved the settings: the data folders must still be the test's own.
        EXPECT_EQ(pwtest::DataFoldersOutside(dir.Path()), "");
        SetLogFolder("");
        if (container)
            DestroyWindow(container);
        g_hFormContainer = nullptr;
        // Lets messages still queued for the destroyed windows run out here, so that they do not
        // turn up in the next test.
        pwtest::PumpFor(20);
    }
    // Writes the two-group list, opens a session on it and holds its downloader. The second group
    // gives tests a valid group other than the one the session starts with. A test may call this
    // again for a second session; the list file is then simply written anew.
    CSearchSession* Open(const char* search = "*")
    {
        CGroupList list;
        list.Add(new CGroup("alt.binaries.test", 0, "", "", "", ""));
        list.Add(new CGroup("alt.binaries.next", 0, "", "", "", ""));
        EXPECT_TRUE(list.Save((dir / "t.lst").c_str(), 0));
        auto* s = new CSearchSession("t.lst", dir.Path(), search, "", 0, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        pwtest::PumpFor(50);
        // The stand-in for a server: a delayed start keeps Go from connecting.
        if (s->GetDownloader())
            s->GetDownloader()->m_Paused = 1;
        return s;
    }
    // Fills the session's list as a header fetch would, then reruns the search so that the results
    // show the articles. The first article gets number 101 and message-id <m101@x>, the next 102,
    // and so on. Each call starts at 101 again, so a second call on one session would land on the
    // same numbers.
    void AddArticles(CSearchSession* s, const std::vector<std::string>& subjects)
    {
        CArticleInfoList* l = s->GetArticleList();
        ASSERT_NE(l, nullptr);
        uint64_t n = 100;
        for (const auto& subject : subjects) {
            ++n;
            // The last argument says which field the text goes into: 2 the subject, 1 the poster,
            // 3 the message-id. All three calls use the same number, so they fill one article.
            l->FindOrAdd(n, subject.c_str(), 2);
            l->FindOrAdd(n, "Poster <p@x>", 1);
            l->FindOrAdd(n, ("<m" + std::to_string(n) + "@x>").c_str(), 3);
        }
        // The header parser keys each subject; articles put in field by field are keyed here.
        for (int i = 0; i < l->GetArticleCount(); ++i)
            l->GetArticle(i)->ComputeSubjectKey();
        // Runs after the keys are computed and before the search: completeness is worked out over
        // articles that already have their keys, and the results are then built from the finished
        // list.
        l->FindCompletes(nullptr);
        s->OnSearch(s->GetSearchPage(), IDC_SS_STATUS);
    }
    // Reads a row of the results, which can be filtered and sorted, not a position in the article
    // list. Expected values taken through this hold whatever order the results are in.
    std::string ResultSubject(CSearchSession* s, int row)
    {
        return s->GetArticleList()->GetResult(row)->subject.c_str();
    }
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    HWND container = nullptr;
};

// The two-digit padding makes text order and number order agree up to 99: "item 02" sorts before
// "item 10", where unpadded numbers would not.
std::vector<std::string> Numbered(const char* stem, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char text[64];
        snprintf(text, sizeof text, "%s %02d", stem, i);
        out.push_back(text);
    }
    return out;
}

// With the first argument true, the chosen rows go ahead of what is queued but keep list order
// among themselves. Rows 0 and 1 are queued first, then 9, 5 and 2 go to the front, which gives 2,
// 5, 9, 0, 1.
TEST_F(SessionDownloadsTest, DownloadNowPutsTheSelectedRowsAtTheHeadInListOrder)
{
    CSearchSession* s = Open();
    AddArticles(s, Numbered("item", 12));
    HWND list = s->GetResultList();
    CDownloadQueue* q = s->GetQueue();
    SelectRows(list, {0, 1});
    s->OnDownload(false, 0, true);
    ASSERT_EQ(q->GetCount(), 2);
    SelectRows(list, {9, 5, 2});
    s->OnDownload(true, 4, true);
    std::vector<std::string> want = {ResultSubject(s, 2), ResultSubject(s, 5), ResultSubject(s, 9),
                                     ResultSubject(s, 0), ResultSubject(s, 1)};
    EXPECT_EQ(QueueSubjects(q), want);
    // The purpose belongs to the queued item and moves with it: the new block carries 4 at its
    // head, and the item now at index 3 is the former first one, still with its 0.
    EXPECT_EQ(q->GetPurpose(0), 4);
    EXPECT_EQ(q->GetPurpose(3), 0);
    // The queue list was told the new count.
    EXPECT_EQ(SendMessageA(s->GetQueueTab().GetList(), LVM_GETITEMCOUNT, 0, 0), 5);
}

// A list view keeps its selection by row number, so inserting at the front would leave other items
// selected. Two items go in ahead of selected rows 1 and 3, and the selection has to become 3 and
// 5.
TEST_F(SessionDownloadsTest, TheQueueSelectionFollowsItsItemsWhenABlockGoesToTheFront)
{
    CSearchSession* s = Open();
    AddArticles(s, Numbered("item", 6));
    HWND results = s->GetResultList();
    CDownloadQueue* q = s->GetQueue();
    SelectRows(results, {0, 1, 2, 3});
    s->OnDownload(false, 0, true);
    HWND qlist = s->GetQueueTab().GetList();
    SelectRows(qlist, {1, 3});
    // Taken before the insertion, while rows 1 and 3 still hold the chosen items. Remove is later
    // judged by these two subjects, not by positions.
    const std::string b = q->GetArticleInfo(1)->subject.c_str(), d = q->GetArticleInfo(3)->subject.c_str();
    SelectRows(results, {4, 5});
    s->OnDownload(true, 4, true);
    ASSERT_EQ(q->GetCount(), 6);
    EXPECT_EQ(Selected(qlist), (std::vector<int>{3, 5}));
    // Remove takes the rows the user chose, not what moved into their places.
    s->GetQueueTab().RunCommand(IDM_QT_REMOVE);
    std::vector<std::string> left = QueueSubjects(q);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(std::count(left.begin(), left.end(), b), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), d), 0);
}

// With lowest-part-only on, the results show one row for the three-part file. Download must expand
// that row to all three parts, while View Text must queue a single article, marked with purpose 3.
TEST_F(SessionDownloadsTest, FirstPartOnlyDownloadTakesTheFileViewTextOneArticle)
{
    SetShowLowestPartOnly(1);
    CSearchSession* s = Open();
    // The parts go in as 2, 1, 3 so that the part order checked below cannot come from the order
    // of arrival.
    AddArticles(s, {"pic - \"a.jpg\" yEnc (2/3)", "pic - \"a.jpg\" yEnc (1/3)", "pic - \"a.jpg\" yEnc (3/3)",
                    "other - \"b.jpg\" yEnc (1/1)"});
    CArticleInfoList* l = s->GetArticleList();
    int row = -1;
    for (int i = 0; i < l->GetResultCount(); ++i)
        if (std::string(l->GetResult(i)->subject.c_str()).find("a.jpg") != std::string::npos)
            row = i;
    ASSERT_GE(row, 0);
    CDownloadQueue* q = s->GetQueue();
    SelectRows(s->GetResultList(), {row});
    s->OnDownload(false, 0, true);
    ASSERT_EQ(q->GetCount(), 3);
    for (int i = 0; i < 3; ++i)  // in part order
        EXPECT_EQ(q->GetArticleInfo(i)->part, static_cast<uint32_t>(i + 1));
    // The queue is emptied so that the count after View Text is that command's own.
    q->RemoveAll(true);
    EXPECT_TRUE(s->OnViewText());
    ASSERT_EQ(q->GetCount(), 1);
    EXPECT_EQ(q->GetPurpose(0), 3);
}

// The question comes with two rows selected and not with one. Its type makes the second button,
// No, the default, and a No leaves the queue empty.
TEST_F(SessionDownloadsTest, ViewTextAsksOnlyForMoreThanOneRow)
{
    CSearchSession* s = Open();
    AddArticles(s, Numbered("item", 3));
    CDownloadQueue* q = s->GetQueue();
    pwtest::MessageBoxRecorder boxes(IDNO);
    SelectRows(s->GetResultList(), {0, 2});
    EXPECT_FALSE(s->OnViewText());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Do you really want to open 2 article windows?");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Confirm");
    EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    EXPECT_EQ(q->GetCount(), 0);
    // The count staying at 1 below shows that a single row opened no further box: the recorder
    // still holds just the earlier question.
    SelectRows(s->GetResultList(), {1});
    EXPECT_TRUE(s->OnViewText());
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(q->GetCount(), 1);
}

// OnManualDownload gives 0 for a refusal, 1 for a queued article and 2 for Cancel. The number is
// refused if it is signed, has other characters, does not fit 64 bits, or is 18446744073709551615,
// the largest value, which is kept as a marker. The group must be one of the session's list.
TEST_F(SessionDownloadsTest, ManualDownloadRefusalsAndAnArticleTypedIn)
{
    CSearchSession* s = Open();
    CDownloadQueue* q = s->GetQueue();
    pwtest::MessageBoxRecorder boxes;
    struct Case {
        const char* number;
        const char* group;
        int result;
        const char* box;
    } cases[] = {
        {"-1", "alt.binaries.test", 0, "The article number must be a decimal number."},
        {"18446744073709551615", "alt.binaries.test", 0, "The article number must be a decimal number."},
        {"99999999999999999999", "alt.binaries.test", 0, "The article number must be a decimal number."},
        {"12x", "alt.binaries.test", 0, "The article number must be a decimal number."},
        {"5", "alt.binaries.unknown", 0, "That newsgroup doesn't exist in your list."},
        {"123", "alt.binaries.next", 1, nullptr},
    };
    // One session and one queue serve all the cases. The accepted case has to stay last, because
    // each refused case checks that the queue is still empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        boxes.Clear();
        std::string caption, number;
        pwtest::ModalOutcome out = pwtest::RunModal([&] { return static_cast<INT_PTR>(s->OnManualDownload(false)); },
                                                    [&](HWND w) {
                                                        pwtest::DialogDriver d(w);
                                                        char text[128] = {};
                                                        GetWindowTextA(w, text, sizeof text);
                                                        // The caption and the preset number are read while
                                                        // the dialog exists and checked after it has closed.
                                                        // The number is read before the case's text is
                                                        // typed, so it shows that every opening starts at 1.
                                                        caption = text;
                                                        number = d.Text(IDC_MA_NUMBER);
                                                        d.SetText(IDC_MA_NUMBER, c.number);
                                                        d.SetText(IDC_MA_NEWSGROUP, c.group);
                                                        d.SetText(IDC_MA_SUBJECT, "movie.mpg (1/3)");
                                                        Press(w, IDOK);
                                                    });
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(caption, "Manual Article Download");
        EXPECT_EQ(number, "1");
        if (c.box) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, c.box);
            EXPECT_EQ(q->GetCount(), 0);
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
            ASSERT_EQ(q->GetCount(), 1);
            EXPECT_EQ(q->GetArticleNumber(0), ArticleNumber(123));
            EXPECT_EQ(q->GetPurpose(0), 2);
            // The typed group wins over the session's current one: the article is queued under the
            // list's second group.
            EXPECT_STREQ(q->GetGroup(0)->GetName(), "alt.binaries.next");
        }
    }
    // Cancel: 2, nothing asked.
    boxes.Clear();
    pwtest::ModalOutcome out = pwtest::RunModal([&] { return static_cast<INT_PTR>(s->OnManualDownload(false)); },
                                                [&](HWND w) { Press(w, IDCANCEL); });
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(boxes.Count(), 0u);
}

// The call is made without RunModal to drive a dialog, so the refusal has to come from
// OnManualDownload itself, before it opens one.
TEST_F(SessionDownloadsTest, ManualDownloadWithoutACurrentGroupIsRefused)
{
    CSearchSession* s = Open();
    s->GetGroupList()->SetCurrentGroup(nullptr);
    pwtest::MessageBoxRecorder boxes;
    // The checks depend on the group list having taken null as its current group.
    if (s->GetGroupList()->GetCurrentGroup() == nullptr) {
        EXPECT_EQ(s->OnManualDownload(false), 0);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "No newsgroup is selected.");
        EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick Error");
    }
}

// The first run empties the folder field and expects a box and nothing queued. The second names a
// folder, which must end up on the queued item itself, so that one article can go elsewhere
// without the general attachments folder changing.
TEST_F(SessionDownloadsTest, DownloadToRefusesAnEmptyFolderAndGivesTheChosenOne)
{
    CSearchSession* s = Open();
    AddArticles(s, Numbered("item", 2));
    CDownloadQueue* q = s->GetQueue();
    SelectRows(s->GetResultList(), {1});
    pwtest::MessageBoxRecorder boxes;
    std::string shown;
    pwtest::RunModal([&] { s->OnDownloadTo(false, 0, true); return INT_PTR(0); },
                     [&](HWND w) {
                         pwtest::DialogDriver d(w);
                         shown = d.Text(IDC_DT_FOLDER);
                         d.SetText(IDC_DT_FOLDER, "");
                         Press(w, IDOK);
                     });
    EXPECT_FALSE(shown.empty());  // the attachments folder, the history's first entry
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "You did not enter a folder name.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Blank Folder Name");
    EXPECT_EQ(q->GetCount(), 0);

    // The folder does not exist at this point; the test expects the path to be stored on the item
    // just as it was typed.
    const std::string target = dir / "chosen";
    pwtest::RunModal([&] { s->OnDownloadTo(false, 0, true); return INT_PTR(0); },
                     [&](HWND w) {
                         pwtest::DialogDriver d(w);
                         d.SetText(IDC_DT_FOLDER, target);
                         d.Screenshot("download_to");
                         Press(w, IDOK);
                     });
    ASSERT_EQ(q->GetCount(), 1);
    ASSERT_NE(q->GetAdditional(0), nullptr);
    EXPECT_EQ(q->GetAdditional(0)->Folder, target);
    // The history now offers the chosen folder first.
    CComboBoxHistory history;
    // A freshly made history object reads what was stored under the test's registry key, so this
    // shows that the dialog saved its entry and did not merely remember it.
    history.Load("combodlto");
    ASSERT_FALSE(history.Entries().empty());
    EXPECT_EQ(history.Entries().front(), target);
}

// Two sessions tell the two rules apart. Eight articles are queued with a single update of the
// list's count and no progress bar. In the second session 40 articles are loaded but 5 match, and
// the bar does appear, so the loaded count decides and not the number queued.
TEST_F(SessionDownloadsTest, DownloadAllTellsTheQueueListItsCountOnceAndShowsProgressByLoadedCount)
{
    CSearchSession* s = Open();
    AddArticles(s, Numbered("item", 8));
    // The counter is shared by the whole process and never starts at a known value, so the test
    // measures the difference over one Download All.
    long before = QueueListHold::CountUpdates();
    s->OnDownloadAll(0);
    EXPECT_EQ(QueueListHold::CountUpdates() - before, 1);
    EXPECT_EQ(SendMessageA(s->GetQueueTab().GetList(), LVM_GETITEMCOUNT, 0, 0), 8);
    // A child window counts as visible only if its parents are too. The list must therefore be
    // visible unless the Queue page itself is hidden, in which case its own state cannot be seen
    // this way.
    EXPECT_TRUE(IsWindowVisible(s->GetQueueTab().GetList()) || !IsWindowVisible(s->GetQueuePage()));
    EXPECT_EQ(s->m_progressBarsShown, 0);

    CSearchSession* t = Open("match");
    std::vector<std::string> rows = Numbered("other", 35);
    for (const std::string& m : Numbered("match", 5))
        rows.push_back(m);
    AddArticles(t, rows);
    ASSERT_EQ(t->GetArticleList()->GetResultCount(), 5);
    t->OnDownloadAll(0);
    EXPECT_EQ(t->m_progressBarsShown, 1);
    EXPECT_EQ(t->GetQueue()->GetCount(), 5);
}

// Auto over results whose every article the message-id history holds as downloaded:
// Download All queues nothing and the session asks for the next group, once.
TEST_F(SessionDownloadsTest, AutoWithEveryArticleBlockedByTheHistoryAsksForTheNextGroup)
{
    CSearchSession* s = Open();
    AddArticles(s, Numbered("item", 4));
    ASSERT_EQ(s->GetArticleList()->GetResultCount(), 4);
    // Articles from a header listing know their line counts (the history passes over an
    // article typed in by hand, which has none).
    for (int i = 0; i < 4; ++i)
        s->GetArticleList()->GetArticle(i)->lines = 100;
    gMsgIdManager.Clear();
    // These are the numbers AddArticles gives to four articles. The history is filled without the
    // angle brackets that the articles' message-ids carry, so "<m101@x>" has to be found as
    // "m101@x".
    for (int n = 101; n <= 104; ++n) {
        CMsgId* entry = nullptr;
        ASSERT_TRUE(gMsgIdManager.Add(("m" + std::to_string(n) + "@x").c_str(), &entry));
        // An entry alone is not enough for this test's purpose: the flag records that the body was
        // downloaded, which is the state the history check is meant to pass over.
        entry->m_flags |= CMsgId::kFlagBody;
    }
    SetMsgIdSkip(1);
    SetMsgIdDays(7);
    // Set after the articles are in place, so the automatic behaviour is seen in the Download All
    // below and not while the session is still being filled.
    s->m_bAuto = 1;
    s->OnDownloadAll(0);
    // The history and its switch are global, so both are put back before the results are checked.
    gMsgIdManager.Clear();
    SetMsgIdSkip(0);
    EXPECT_EQ(s->GetQueue()->GetCount(), 0);
    EXPECT_EQ(std::count(s->m_standInCalls.begin(), s->m_standInCalls.end(), "OnNextGroup"), 1);
}

// ---- the file-parts index ----

TEST(FilePartsIndexTest, GivesTheScansArticlesInTheScansOrder)
{
    std::mt19937 rng(7);
    int multiPart = 0;
    for (int round = 0; round < 20; ++round) {
        CArticleInfoList list(nullptr, 0, 0, false);
        int n = 30 + static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i) {
            char subject[96];
            // The total follows from the file number, so all articles of one file agree on it:
            // file 7 has 1 + 7 % 5 = 3 parts. The twelve files have 33 different parts between
            // them, so a list of more than 33 articles must hold duplicates, which the index has
            // to return as the scan does.
            int file = static_cast<int>(rng() % 12), total = 1 + file % 5;
            int part = 1 + static_cast<int>(rng() % static_cast<unsigned>(total));
            snprintf(subject, sizeof subject, "set %d - \"f%d.rar\" yEnc (%d/%d)", file, file, part, total);
            list.FindOrAdd(static_cast<uint64_t>(1000 + i), subject, 2);
        }
        for (int i = 0; i < list.GetArticleCount(); ++i)
            list.GetArticle(i)->ComputeSubjectKey();
        list.FindCompletes(nullptr);
        // Built after the keys and the completeness pass, and used while the list stays unchanged.
        // The index is made anew for each round's list.
        FilePartsIndex index;
        index.Build(list);
        for (int sorted = 0; sorted < 2; ++sorted)
            for (int r = 0; r < list.GetArticleCount(); ++r) {
                const CArticleInfo* a = list.GetArticle(r);
                std::vector<CArticleInfo*> indexed = PartsOfFile(list, index, a, sorted != 0);
                EXPECT_EQ(indexed, PartsOfFileByScan(list, a, sorted != 0));
                multiPart += indexed.size() > 1 ? 1 : 0;
            }
    }
    // Without this floor the comparison could pass on lookups that return one article each and say
    // nothing about order.
    EXPECT_GT(multiPart, 100);  // the sets really hold files of several parts
}

// An empty text is accepted as 0 and leading zeros are ignored, while signs, spaces and hex are
// refused. The upper limit is exact: 18446744073709551614 passes and the next value, the marker,
// does not. The number is checked only for accepted texts, so a refusal promises nothing about the
// output.
TEST(ManualArticleNumberTest, OnlyDecimalDigitsBelowTheMarker)
{
    struct {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {{"", true, 0},       {"0", true, 0},     {"123", true, 123},  {"007", true, 7},
                 {"-1", false, 0},    {"+1", false, 0},   {" 1", false, 0},    {"1 ", false, 0},
                 {"0x10", false, 0},  {"18446744073709551614", true, 18446744073709551614ull},
                 {"18446744073709551615", false, 0},      {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        ArticleNumber n;
        EXPECT_EQ(ParseManualArticleNumber(c.text, &n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, ArticleNumber(c.value)) << c.text;
        }
    }
}

// The typed text must not be able to add a key of its own: its "&" becomes %26 and its spaces %20,
// so the "&" signs left are the separators of adv_age, max, q and server.
TEST(NZBSearchAddressTest, EscapesEverythingOutsideTheUnreservedSetAndKeepsFourKeys)
{
    std::string a = NZBSearchAddress("big file & more");
    EXPECT_EQ(a, "http://www.pellwick.example/nzbsearch.php?adv_age=70&max=25&q=big%20file%20%26%20more&server=");
    // The second text runs through the punctuation that is escaped, then the characters that stay
    // as they are: x, the hyphen, underscore, dot and tilde. The byte E9 is also expected to come
    // through unchanged.
    std::string b = NZBSearchAddress("\"<>\\^{|}`'\xE9x-_.~");
    EXPECT_EQ(b.substr(b.find("q=")), "q=%22%3C%3E%5C%5E%7B%7C%7D%60%27%E9x-_.~&server=");
    // Four keys need three separators, and this text has no "&" of its own.
    EXPECT_EQ(std::count(b.begin(), b.end(), '&'), 3);
}

// ---- Move similar: the one-pass order against the user's step-by-step moves ----

std::vector<std::string> MoveSimilarStepwise(std::vector<std::string> rows, std::vector<char> sel, bool top)
{
    const int n = static_cast<int>(rows.size());
    // Moves a row together with its selection mark, so the two vectors stay parallel. The target
    // index counts after the removal, which makes a move onto the row's own place change nothing.
    auto move = [&](int from, int to) {
        std::string r = rows[static_cast<size_t>(from)];
        char s = sel[static_cast<size_t>(from)];
        rows.erase(rows.begin() + from);
        sel.erase(sel.begin() + from);
        rows.insert(rows.begin() + to, r);
        sel.insert(sel.begin() + to, s);
    };
    if (top) {
        // Rows above b are already placed and are not looked at again. It grows with each move, so
        // the next pattern is sought among the remaining rows.
        int b = 0;
        for (;;) {
            int found = -1;
            for (int r = b; r < n && found < 0; ++r)
                if (sel[static_cast<size_t>(r)])
                    found = r;
            if (found < 0)
                break;
            // This has to be a copy: the moves below shift the rows, and a reference to that place
            // would soon name another subject.
            std::string pattern = rows[static_cast<size_t>(found)];
            bool moved = false;
            // Moving row r up to b shifts the rows between them down by one, so r + 1 is still the
            // next unseen row and one pass is enough. As b rises with each move, similar rows keep
            // their order among themselves.
            for (int r = b; r < n; ++r)
                if (IsSimilarSubject(rows[static_cast<size_t>(r)].c_str(), pattern.c_str())) {
                    move(r, b++);
                    moved = true;
                }
            // A subject that does not count as similar to itself would move nothing and be found
            // again forever, so a pass without a move ends the loop.
            if (!moved)
                break;
        }
    } else {
        if (n < 2)
            return rows;
        // The mirror case: rows below b are placed, and the selected row nearest the bottom gives
        // the next pattern.
        int b = n - 1;
        for (;;) {
            int found = -1;
            for (int r = b; r >= 0 && found < 0; --r)
                if (sel[static_cast<size_t>(r)])
                    found = r;
            if (found < 0)
                break;
            std::string pattern = rows[static_cast<size_t>(found)];
            bool moved = false;
            // Going upwards, a move to b shifts just the rows already seen, so r - 1 is still
            // unseen. With s1, x, s2, y and s1 similar to s2, s2 goes to row 3 and s1 to row 2,
            // giving x, y, s1, s2: the order among similar rows is kept here too.
            for (int r = b; r >= 0; --r)
                if (IsSimilarSubject(rows[static_cast<size_t>(r)].c_str(), pattern.c_str())) {
                    move(r, b--);
                    moved = true;
                }
            if (!moved)
                break;
        }
    }
    return rows;
}

// Runs 400 small random queues through both methods, to the top and to the bottom. The stems come
// close to each other on purpose, such as "alpha" with and without "Re:", so that grouping by
// similarity is put to the test and not just equal texts.
TEST(MoveSimilarOrderTest, MatchesTheStepwiseMovesOnRandomQueues)
{
    std::mt19937 rng(11);
    const char* stems[] = {"alpha (%d/9)", "beta set (%d/4)", "Re: alpha (%d/9)", "gamma %d", "delta.part%d.rar"};
    for (int round = 0; round < 400; ++round) {
        // Between 0 and 13 rows, so empty queues and single rows come up as well.
        int n = static_cast<int>(rng() % 14);
        std::vector<std::string> rows;
        std::vector<char> sel;
        for (int i = 0; i < n; ++i) {
            char text[64];
            snprintf(text, sizeof text, stems[rng() % 5], static_cast<int>(rng() % 9) + 1);
            rows.push_back(text);
            sel.push_back(rng() % 4 == 0 ? 1 : 0);
        }
        // These pointers refer to the strings in rows, so rows must stay unchanged until both
        // directions have been tried. The stepwise version works on its own copy and leaves them
        // alone.
        std::vector<const char*> subjects;
        for (const auto& r : rows)
            subjects.push_back(r.c_str());
        for (int top = 0; top < 2; ++top) {
            // The result lists just the rows to be moved, by old index and in their new order. The
            // full queue is put together below: the picked rows go before the rest for the top and
            // after it for the bottom, and the rest keep their old order.
            std::vector<int> picked = MoveSimilarOrder(subjects, sel, top != 0);
            std::vector<char> chosen(rows.size(), 0);
            std::vector<std::string> got, rest;
            for (int p : picked) {
                chosen[static_cast<size_t>(p)] = 1;
                got.push_back(rows[static_cast<size_t>(p)]);
            }
            for (size_t i = 0; i < rows.size(); ++i)
                if (!chosen[i])
                    rest.push_back(rows[i]);
            if (top)
                got.insert(got.end(), rest.begin(), rest.end());
            else
                got.insert(got.begin(), rest.begin(), rest.end());
            EXPECT_EQ(got, MoveSimilarStepwise(rows, sel, top != 0)) << "round " << round << " top " << top;
        }
    }
}

// ---- the Queue tab ----

class QueueTabTest : public SessionDownloadsTest {
protected:
    // Queues articles directly through the downloader, past the results list, so the queue can be
    // filled without any articles loaded. Numbers start at 501, and the group is the session's
    // current one.
    void Queue(CSearchSession* s, const std::vector<std::string>& subjects)
    {
        uint64_t n = 500;
        for (const auto& subject : subjects) {
            CArticleInfo a;
            a.SetNumber(++n);
            a.SetSubject(subject.c_str());
            s->GetDownloader()->AddArticle(nullptr, s->GetGroupList()->GetCurrentGroup(), &a, false, 0);
        }
    }
    // Sends the tab the notification its list gives when a column header is clicked. The handler
    // runs before this returns, so the new order can be checked at once.
    void ClickHeader(CTabQueue& tab, int column)
    {
        NMLISTVIEW nm = {};
        nm.hdr.hwndFrom = tab.GetList();
        nm.hdr.idFrom = IDC_QT_LIST;
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iSubItem = column;
        SendMessageA(tab.GetHwnd(), WM_NOTIFY, IDC_QT_LIST, reinterpret_cast<LPARAM>(&nm));
    }
};

// Commands on nothing, or on a single row that has nowhere to go, must leave the count alone and
// the list showing. Remove and Remove All are left out of the second round because there they
// would rightly change the queue.
TEST_F(QueueTabTest, EmptyQueueAndSingleRowChangeNothing)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    // The Queue page has to be the one shown, or its list would count as hidden and the visibility
    // checks below would mean nothing.
    s->m_nCurrentTab = 1;
    s->ShowCurrentTab();
    const UINT commands[] = {IDM_QT_TOP,     IDM_QT_UP,        IDM_QT_DOWN,          IDM_QT_BOTTOM,
                             IDM_QT_REVERSE, IDM_QT_SIMILARTOP, IDM_QT_SIMILARBOTTOM, IDM_QT_REMOVE,
                             IDM_QT_REMOVESIMILAR, IDM_QT_REMOVEALL};
    for (UINT c : commands) {
        tab.RunCommand(c);
        EXPECT_EQ(s->GetQueue()->GetCount(), 0);
        EXPECT_TRUE(IsWindowVisible(tab.GetList())) << c;
    }
    Queue(s, {"only one (1/1)"});
    SelectRows(tab.GetList(), {0});
    for (UINT c : {IDM_QT_REVERSE, IDM_QT_SIMILARBOTTOM, IDM_QT_SIMILARTOP, IDM_QT_UP, IDM_QT_DOWN}) {
        tab.RunCommand(c);
        ASSERT_EQ(s->GetQueue()->GetCount(), 1);
        EXPECT_TRUE(IsWindowVisible(tab.GetList())) << c;
    }
}

// The commands run one after another on the same queue, so each expected order is the starting
// point of the next step.
TEST_F(QueueTabTest, MovesReverseAndRemoves)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"a", "b", "c", "d", "e"});
    // Move up with row 0 selected moves nothing, even with another row selected.
    SelectRows(tab.GetList(), {0, 3});
    tab.RunCommand(IDM_QT_UP);
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Reverse swaps the selected items among their own rows and leaves the others in place: b, c
    // and e at rows 1, 2 and 4 become e, c and b, while a and d stay where they are.
    SelectRows(tab.GetList(), {1, 2, 4});
    tab.RunCommand(IDM_QT_REVERSE);
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"a", "e", "c", "d", "b"}));
    SelectRows(tab.GetList(), {1, 3});
    tab.RunCommand(IDM_QT_REMOVE);
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(SendMessageA(tab.GetList(), LVM_GETITEMCOUNT, 0, 0), 3);
    tab.RunCommand(IDM_QT_REMOVEALL);
    EXPECT_EQ(q->GetCount(), 0);
    EXPECT_EQ(SendMessageA(tab.GetList(), LVM_GETITEMCOUNT, 0, 0), 0);
}

// Copying takes the quoted file names of the selected rows and leaves out the row without one.
// Remove Matching then reads the edit box and treats the comma as "either": both named files go,
// and c.rar, which was not selected, stays.
TEST_F(QueueTabTest, RemoveMatchingAndCopyNames)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"x - \"a.rar\" yEnc (1/2)", "no name here", "y - \"b.rar\" yEnc (1/1)", "z - \"c.rar\" yEnc (1/1)"});
    SelectRows(tab.GetList(), {0, 1, 2});
    tab.RunCommand(IDM_QT_COPYNAMES);
    char text[256] = {};
    GetDlgItemTextA(tab.GetHwnd(), IDC_QT_SEARCH, text, sizeof text);
    EXPECT_STREQ(text, "\"a.rar\", \"b.rar\"");
    EXPECT_TRUE(tab.RemoveMatching());
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"no name here", "z - \"c.rar\" yEnc (1/1)"}));
}

// Clicking the first column does nothing. The second one switches between ascending, mode 1, and
// descending, mode 2, and never returns to the unsorted mode 0. The queue itself is reordered, not
// just its display, so the download order changes with it.
TEST_F(QueueTabTest, ArticlesHeaderSortsAscendingDescendingAscending)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"m (1/2)", "b (1/2)", "x (1/2)"});
    ClickHeader(tab, 0);
    EXPECT_EQ(tab.GetSortMode(), 0);
    ClickHeader(tab, 1);
    EXPECT_EQ(tab.GetSortMode(), 1);
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"b (1/2)", "m (1/2)", "x (1/2)"}));
    ClickHeader(tab, 1);
    EXPECT_EQ(tab.GetSortMode(), 2);
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"x (1/2)", "m (1/2)", "b (1/2)"}));
    ClickHeader(tab, 1);
    EXPECT_EQ(tab.GetSortMode(), 1);
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"b (1/2)", "m (1/2)", "x (1/2)"}));
}

TEST_F(QueueTabTest, TextsOfTheColumnsAndTheMask)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"plain - \"p.jpg\" (2/5)"});
    CArticleInfo nzb;
    // An article known by message-id and not by number carries the largest number as its marker,
    // and its subject field holds a packed key. The column has to unpack it: part 3 of 7 is shown
    // as "subject(3/7)".
    nzb.SetNumber(ArticleNumber::Max());
    nzb.SetSubject(MakeArticleKey("subject", "alt.binaries.test", "<seg3@x>", 3, 7).c_str());
    q->Add(&nzb, nullptr, nullptr, ArticleNumber::Max(), "", 0, 0, 0, false, 0, true);
    EXPECT_EQ(tab.CellText(1, 1), "subject(3/7)");
    EXPECT_EQ(tab.CellText(0, 1), "plain - \"p.jpg\" (2/5)");
    EXPECT_EQ(tab.CellText(0, 0), "");
    // Row 5 is past the end of a queue of two. The texts must cope with that, since a list view
    // can ask for a row that has just been removed.
    EXPECT_EQ(tab.CellText(5, 0), "?");
    EXPECT_EQ(tab.CellText(5, 1), "Invalid #5, nresults = 2");
    // The state is set by the item's id, not by its row. State 1 means it is being fetched, but no
    // slot's progress names this item, so there is no percentage to show and the text depends on
    // bit 2 of the mask alone.
    q->SetState(q->GetId(0), 1);
    for (int mask : {0, 1, 2, 3}) {
        g_QueueListMask = mask;
        EXPECT_EQ(tab.CellText(0, 0), (mask & 2) ? "Downloading" : "") << mask;
    }
    for (int state : {3, 4, 5, 2}) {
        q->SetState(q->GetId(0), state);
        EXPECT_EQ(tab.CellText(0, 0), state == 3 ? "Delete" : state == 4 ? "Rejected" : state == 5 ? "Failed" : "Invalid");
    }
    // With bit value 2 the timer never reorders, even with the wait expired.
    g_QueueListMask = 2;
    tab.ExpireReorderWait();
    tab.OnTimer();
    EXPECT_EQ(tab.CellText(1, 1), "subject(3/7)");
}

// The one-second timer with live slots (a slot's progress names the queue item it fetches;
// the delayed start keeps anything from connecting): every five seconds the active items
// go to the top in slot order, the selection stays on its items, and the Status column
// shows each slot's progress.
class QueueTimerTest : public QueueTabTest {
protected:
    void SetUp() override
    {
        QueueTabTest::SetUp();
        s = Open();
        d = s->GetDownloader();
        q = s->GetQueue();
        // A start a day away: the timer's countdown neither starts nor connects.
        FileTime64 later(FileTime64::Now().Get() + 864000000000ull);
        d->m_StartAt.dwHighDateTime = static_cast<DWORD>(later.Get() >> 32);
        d->m_StartAt.dwLowDateTime = static_cast<DWORD>(later.Get());
        Queue(s, {"a", "b", "c", "d", "e", "f"});
        SetActiveToTop(1);
    }
    // The slots belong to the session's downloader, so their progress has to be cleared before the
    // base TearDown deletes the session and d no longer points to anything.
    void TearDown() override
    {
        for (int i = 0; i < CDownloader::kSlots; ++i)
            d->GetSlot(i)->Connection().Progress() = TransferProgress();
        SetActiveToTop(0);
        QueueTabTest::TearDown();
    }
    // Slot `slot` fetches the item now at `row`, `done` of `total` lines in.
    void Fetch(int slot, int row, uint32_t done, uint32_t total)
    {
        TransferProgress& p = d->GetSlot(slot)->Connection().Progress();
        p.queueId = q->GetId(row);
        p.done = done;
        p.total = total;
        q->SetState(p.queueId, 1);
    }
    CSearchSession* s = nullptr;
    CDownloader* d = nullptr;
    CDownloadQueue* q = nullptr;
};

// Slots 0, 1 and 5 fetch e, c and f, so these go to the top in that order and a, b, d follow in
// their old one. The selected d and e are then at rows 5 and 0.
TEST_F(QueueTimerTest, ActiveItemsGoToTheTopInSlotOrderAndTheSelectionStays)
{
    CTabQueue& tab = s->GetQueueTab();
    Fetch(0, 4, 50, 200);
    Fetch(1, 2, 0, 0);
    Fetch(5, 5, 310, 300);
    SelectRows(tab.GetList(), {3, 4});
    tab.ExpireReorderWait();
    const DWORD started = GetTickCount();
    tab.OnTimer();
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"e", "c", "f", "a", "b", "d"}));
    EXPECT_EQ(Selected(tab.GetList()), (std::vector<int>{0, 5}));
    // The three forms of progress: 50 of 200 lines is 25%, an unknown total of 0 gives 0% without
    // a division by zero, and 310 of 300 is past the announced total, so the plain line count is
    // shown.
    EXPECT_EQ(tab.CellText(0, 0), "25%");
    EXPECT_EQ(tab.CellText(1, 0), "0%");
    EXPECT_EQ(tab.CellText(2, 0), "310 lines");
    EXPECT_EQ(tab.CellText(3, 0), "");
    // Within the five seconds a new active item waits for the next pass.
    Fetch(2, 5, 1, 4);
    tab.OnTimer();
    // On a slow machine the five seconds may really have passed, and the reorder would then be
    // right, so the check is made only well within them.
    if (GetTickCount() - started < 4000) {
        EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"e", "c", "f", "a", "b", "d"}));
    }
    tab.ExpireReorderWait();
    tab.OnTimer();
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"e", "c", "d", "f", "a", "b"}));
    EXPECT_EQ(Selected(tab.GetList()), (std::vector<int>{0, 2}));
}

// First the cases with nothing to do: a and b already stand on top for slots 0 and 1, and slot 2
// names an id that is not in the queue. Then e becomes active further down, and the switches
// decide whether it moves.
TEST_F(QueueTimerTest, ItemsAlreadyOnTopGoneItemsAndTheSwitchesMoveNothing)
{
    CTabQueue& tab = s->GetQueueTab();
    const std::vector<std::string> start = QueueSubjects(q);
    // Already at the top in slot order; a slot whose item has left the queue is passed over.
    Fetch(0, 0, 1, 2);
    Fetch(1, 1, 1, 2);
    d->GetSlot(2)->Connection().Progress().queueId = 99999;
    SelectRows(tab.GetList(), {1, 3});
    tab.ExpireReorderWait();
    tab.OnTimer();
    EXPECT_EQ(QueueSubjects(q), start);
    EXPECT_EQ(Selected(tab.GetList()), (std::vector<int>{1, 3}));
    // Active items further down: not moved with "ActiveToTop" off, nor with mask bit 2;
    // moved with bit 1 (the list locked while they move).
    Fetch(3, 4, 1, 2);
    // Step 0 has the switch off, step 1 has it on with mask 2, and neither moves anything. Step 2
    // has mask 1, and e goes to row 2, behind the items of slots 0 and 1.
    for (int step = 0; step < 3; ++step) {
        SetActiveToTop(step == 0 ? 0 : 1);
        g_QueueListMask = step == 1 ? 2 : step == 2 ? 1 : 0;
        tab.ExpireReorderWait();
        tab.OnTimer();
        if (step < 2) {
            EXPECT_EQ(QueueSubjects(q), start) << step;
        }
    }
    EXPECT_EQ(QueueSubjects(q), (std::vector<std::string>{"a", "b", "e", "c", "d", "f"}));
    EXPECT_EQ(tab.CellText(2, 0), "50%");
}

// The selected "holiday (2/3)" is the pattern. Rows 1, 3 and 4 move to rows 0, 1 and 2 in their
// old order, so the selected item ends at row 1 while the other two parts stay unselected.
TEST_F(QueueTabTest, MoveSimilarToTopKeepsTheSelectionOnItsItems)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"other 1", "holiday (1/3)", "misc", "holiday (2/3)", "holiday (3/3)"});
    SelectRows(tab.GetList(), {3});
    tab.RunCommand(IDM_QT_SIMILARTOP);
    EXPECT_EQ(QueueSubjects(q),
              (std::vector<std::string>{"holiday (1/3)", "holiday (2/3)", "holiday (3/3)", "other 1", "misc"}));
    EXPECT_EQ(Selected(tab.GetList()), (std::vector<int>{1}));
}

TEST_F(QueueTabTest, StartAtKeepsItsTimeAndStartNowClearsTheLabel)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloader* d = s->GetDownloader();
    // Undoes the hold set by Open, so that the 1 checked below must come from the dialog.
    d->m_Paused = 0;
    SYSTEMTIME when = {};
    GetLocalTime(&when);
    // A date in the next year is in the future whenever the test runs, and the fixed month and day
    // exist in every year.
    when.wYear = static_cast<WORD>(when.wYear + 1);
    when.wMonth = 3;
    when.wDay = 4;
    when.wHour = 10;
    when.wMinute = 11;
    when.wSecond = 12;
    when.wMilliseconds = 0;
    pwtest::RunModal([&] { tab.OnDelay(); return INT_PTR(0); },
                     [&](HWND w) {
                         pwtest::DialogDriver dd(w);
                         // Each of the two controls supplies one half, the date or the time, but
                         // both are given the full value, so neither holds a part that contradicts
                         // the other.
                         SendDlgItemMessageA(w, IDC_SA_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&when));
                         SendDlgItemMessageA(w, IDC_SA_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&when));
                         dd.SetCheck(IDC_SA_BLOCK, true);
                         dd.Screenshot("start_at");
                         Press(w, IDOK);
                     });
    EXPECT_EQ(d->m_Paused, 1);
    EXPECT_EQ(d->m_StartAtBlock, 1);
    char label[64] = {};
    GetDlgItemTextA(tab.GetHwnd(), IDC_QT_STARTLABEL, label, sizeof label);
    EXPECT_NE(label[0], '\0');
    SYSTEMTIME seenDate = {}, seenTime = {};
    // Opens the dialog again to see that it shows the time kept from before. The controls are read
    // inside the script because they are gone once Start Now has closed the dialog.
    pwtest::RunModal([&] { tab.OnDelay(); return INT_PTR(0); },
                     [&](HWND w) {
                         SendDlgItemMessageA(w, IDC_SA_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&seenDate));
                         SendDlgItemMessageA(w, IDC_SA_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&seenTime));
                         Press(w, IDC_SA_STARTNOW);
                     });
    EXPECT_EQ(seenDate.wYear, when.wYear);
    EXPECT_EQ(seenDate.wMonth, 3);
    EXPECT_EQ(seenDate.wDay, 4);
    EXPECT_EQ(seenTime.wHour, 10);
    EXPECT_EQ(seenTime.wMinute, 11);
    EXPECT_EQ(seenTime.wSecond, 12);
    EXPECT_EQ(d->m_Paused, 0);
    GetDlgItemTextA(tab.GetHwnd(), IDC_QT_STARTLABEL, label, sizeof label);
    EXPECT_STREQ(label, "");
}

// The queue file takes its name from the group list: t.lst gives t.pwq in the queue folder. The
// queue is emptied between saving and loading, so what is compared afterwards came from the file.
TEST_F(QueueTabTest, SaveAndLoadQueueRoundTrip)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"one (1/2)", "two (2/2)", "three"});
    std::vector<std::string> before = QueueSubjects(q);
    tab.RunCommand(IDM_QT_SAVE);
    EXPECT_NE(GetFileAttributesA((dir / "t.pwq").c_str()), INVALID_FILE_ATTRIBUTES);
    tab.RunCommand(IDM_QT_REMOVEALL);
    ASSERT_EQ(q->GetCount(), 0);
    pwtest::MessageBoxRecorder boxes;
    tab.RunCommand(IDM_QT_LOAD);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(QueueSubjects(q), before);
    // The second item was queued as 502, so article numbers survive the trip as well as subjects.
    EXPECT_EQ(q->GetArticleNumber(1), ArticleNumber(502));
    // The empty queue asks before it is saved; No keeps the file.
    tab.RunCommand(IDM_QT_REMOVEALL);
    boxes.SetAnswer(IDNO);
    tab.RunCommand(IDM_QT_SAVE);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The queue is empty.  Do you want to save anyway?");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick Queue");
}

// A save that cannot write (here a folder stands where the file goes) says so in a box and
// in the error log, and the queue in memory stays as it was.
TEST_F(QueueTabTest, SaveQueueThatCannotWriteSaysSoAndLogsIt)
{
    CSearchSession* s = Open();
    CDownloadQueue* q = s->GetQueue();
    Queue(s, {"one (1/2)", "two (2/2)"});
    // A folder of that name makes it impossible to create the file, which works without depending
    // on access rights.
    ASSERT_TRUE(CreateDirectoryA((dir / "t.pwq").c_str(), nullptr));
    pwtest::MessageBoxRecorder boxes;
    s->GetQueueTab().RunCommand(IDM_QT_SAVE);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick Queue");
    EXPECT_NE(boxes.Boxes()[0].text.find("could not be saved"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_NE(boxes.Boxes()[0].text.find("t.pwq"), std::string::npos) << boxes.Boxes()[0].text;
    std::string errors;
    pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
    EXPECT_NE(errors.find("CDownloadQueue::Save"), std::string::npos) << errors;
    EXPECT_EQ(q->GetCount(), 2);
    EXPECT_NE(GetFileAttributesA((dir / "t.pwq").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    RemoveDirectoryA((dir / "t.pwq").c_str());
}

UINT gQueueChoice = 0;
std::vector<std::string> gQueueMenuTexts;
// Takes the place of the popup menu: it notes the items' texts in order and answers with the
// preset command as if the user had picked it. Separators have no text and show up as empty
// strings.
UINT ChooseQueueCommand(HMENU menu)
{
    gQueueMenuTexts.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        gQueueMenuTexts.push_back(text);
    }
    return gQueueChoice;
}

// A box shown while an NZB import runs may see the session close (its timer, the main
// window): the files after it are not loaded into the closed session's queue.
CSearchSession* gSessionToClose = nullptr;
// Counts the boxes shown, so a test can tell whether work went on after the session had closed.
int gImportBoxes = 0;
int CloseSessionOnBox(HWND, const char*, const char*, UINT)
{
    ++gImportBoxes;
    if (CSearchSession* s = gSessionToClose) {
        // Cleared before the session is closed, so a further box, even one shown during the
        // closing, does not close it a second time. Tests also read the null as proof that this
        // code ran.
        gSessionToClose = nullptr;
        s->OnCloseSession();
    }
    return IDOK;
}

// Both files are cut off, so each would raise a box if it were loaded. The first box closes the
// session, and a count of exactly 1 shows that the second file was not tried.
TEST_F(QueueTabTest, NZBImportStopsWhenTheSessionClosesDuringAnErrorBox)
{
    CSearchSession* s = Open();
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "bad1.nzb", "<nzb><file"));
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "bad2.nzb", "<nzb><file"));
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof before, before);
    // The dialog is given bare file names, which are resolved against the current directory. It is
    // put back afterwards, as Windows does not remove a folder that is some process's current
    // directory.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    gSessionToClose = s;
    gImportBoxes = 0;
    PWMessageBoxHook previous = SetMessageBoxHook(CloseSessionOnBox);
    pwtest::RunModal([&] { s->GetQueueTab().RunCommand(IDM_QT_LOADNZB); return INT_PTR(0); },
                     [&](HWND w) {
                         HWND name = GetDlgItem(w, 0x47c);
                         if (!name)
                             name = GetDlgItem(w, 0x480);
                         ASSERT_NE(name, nullptr);
                         // Several files are named in one field by quoting each and separating
                         // them with a space.
                         SetWindowTextA(name, "\"bad1.nzb\" \"bad2.nzb\"");
                         Press(w, IDOK);
                     });
    SetMessageBoxHook(previous);
    SetCurrentDirectoryA(before);
    EXPECT_EQ(gSessionToClose, nullptr) << "the open dialog did not load the files";
    EXPECT_EQ(gImportBoxes, 1);
    EXPECT_EQ(GetSessionCount(), 0);
}

// The session closes while the Queue tab's menu or the View Text question is open: the
// command chosen is dropped instead of running on the closed session.
UINT CloseSessionInMenu(HMENU)
{
    CloseSessionOnBox(nullptr, nullptr, nullptr, 0);
    return IDM_QT_REMOVEALL;
}

int CloseSessionAnswerYes(HWND owner, const char* text, const char* caption, UINT type)
{
    CloseSessionOnBox(owner, text, caption, type);
    return IDYES;
}

// Step 0 closes the session from the menu and step 1 from the View Text question, which appears
// because two rows are selected. Each step opens a session of its own, since the one before is
// gone.
TEST_F(QueueTabTest, CommandsChosenWhileTheSessionClosesAreDropped)
{
    for (int step = 0; step < 2; ++step) {
        CSearchSession* s = Open();
        AddArticles(s, Numbered("item", 3));
        Queue(s, {"one (1/2)", "two (2/2)"});
        SelectRows(s->GetResultList(), {0, 2});
        gSessionToClose = s;
        gImportBoxes = 0;
        if (step == 0) {
            g_QueueMenuChooser = CloseSessionInMenu;
            s->GetQueueTab().OnContextMenu(10, 10);
            g_QueueMenuChooser = nullptr;
        } else {
            PWMessageBoxHook previous = SetMessageBoxHook(CloseSessionAnswerYes);
            EXPECT_FALSE(s->OnViewText());
            SetMessageBoxHook(previous);
            // The Yes was given after the session had closed, so OnViewText must return false
            // although the user agreed.
            EXPECT_EQ(gImportBoxes, 1);
        }
        // From here on the checks use the globals and the session count, because s is closed and
        // must not be touched.
        EXPECT_EQ(gSessionToClose, nullptr) << step;
        EXPECT_EQ(GetSessionCount(), 0) << step;
    }
}

// The Start At dialog is owned by the top-level window, not by the session: a session that
// closes while it is open takes the dialog down with it (else OK would store into the
// closed session's downloader).
TEST_F(QueueTabTest, StartAtClosesWhenItsSessionCloses)
{
    CSearchSession* s = Open();
    pwtest::ModalOutcome outcome =
        pwtest::RunModal([&] { s->GetQueueTab().OnDelay(); return INT_PTR(0); },
                         [&](HWND) { s->OnCloseSession(); });
    EXPECT_TRUE(outcome.closedByScript) << "the dialog stayed open over the closed session";
    EXPECT_EQ(GetSessionCount(), 0);
}

// Find in Results, like Start At, is owned by the top-level window: it ends with its session
// (else Find would search the closed session's results).
TEST_F(QueueTabTest, FindInResultsClosesWhenItsSessionCloses)
{
    CSearchSession* s = Open();
    // The results must not be empty here, because the finder does not open on an empty list.
    AddArticles(s, Numbered("item", 3));
    pwtest::ModalOutcome outcome =
        pwtest::RunModal([&] { return INT_PTR(s->GetResultFinder().FindWithin()); },
                         [&](HWND) { s->OnCloseSession(); });
    EXPECT_TRUE(outcome.closedByScript) << "the dialog stayed open over the closed session";
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(GetSessionCount(), 0);
}

// Choosing the oldest-first order through the menu must reach the global setting, which becomes 1.
// The texts are compared in full, so a new, moved or renamed menu item needs a change here as
// well.
TEST_F(QueueTabTest, ContextMenuItemsAndAScreenshot)
{
    CSearchSession* s = Open();
    CTabQueue& tab = s->GetQueueTab();
    Queue(s, {"holiday - \"a.rar\" yEnc (1/3)", "holiday - \"a.rar\" yEnc (2/3)", "notes"});
    g_QueueMenuChooser = ChooseQueueCommand;
    gQueueChoice = IDM_QT_ORDER_OLDEST;
    tab.OnContextMenu(10, 10);
    EXPECT_EQ(GetDownloadBy(), 1u);
    std::vector<std::string> want = {"Move to top", "Move up", "Move down", "Move to bottom",
                                     "Move similar to top", "Move similar to bottom", "Reverse Order",
                                     "Download Order...", "", "Remove", "Remove Similar",
                                     "Copy filename to edit box", "", "Save Queue", "Load Queue",
                                     "Load From .NZB File", "Load NZB && Force Download", "", "Remove All"};
    EXPECT_EQ(gQueueMenuTexts, want);
    s->m_nCurrentTab = 1;
    s->ShowCurrentTab();
    pwtest::PumpFor(100);
    pwtest::DialogDriver(s->GetTabHost()).Screenshot("queue_tab");
}

// ---- the results finder ----

TEST_F(SessionDownloadsTest, TypeAheadComparesNamesInTheFileNameOrdersAndSubjectsOtherwise)
{
    CSearchSession* s = Open();
    AddArticles(s, {"zz - \"apple.jpg\" yEnc (1/1)", "Apple pie recipe", "banana - \"kiwi.png\" (1/1)"});
    CTabSearch& f = s->GetResultFinder();
    for (uint32_t order : {0u, 2u, 4u, 5u}) {
        SetSortSubjects(order);
        // The switch tells the finder what to compare and the sort puts the rows in that order;
        // the two have to agree, so both are set for each round.
        s->GetArticleList()->Sort(static_cast<int>(order));
        int row = f.OnFindItem(0, "APP", true, false);
        ASSERT_GE(row, 0) << order;
        const CArticleInfo* a = s->GetArticleList()->GetResult(row);
        if (order == 4 || order == 5)
            EXPECT_STREQ(a->GetFileName(), "apple.jpg") << order;
        else
            EXPECT_STREQ(a->subject.c_str(), "Apple pie recipe") << order;
        EXPECT_EQ(f.OnFindItem(0, "APP", false, false), -1);
        // Row 3 is one past the last of three rows. The search does not wrap round to the top, so
        // it finds nothing.
        EXPECT_EQ(f.OnFindItem(3, "APP", true, false), -1);
    }
    SetSortSubjects(0);
}

// Each hit becomes the sole selection and moves the starting row on. A search that finds nothing
// gives -1 and leaves both the selection and the starting row as they were, so the last match
// stays marked.
TEST_F(SessionDownloadsTest, FindNextStopsAfterTheLastMatchAndMatchesPosters)
{
    CSearchSession* s = Open();
    AddArticles(s, {"first", "match one", "between", "match two"});
    CTabSearch& f = s->GetResultFinder();
    HWND list = s->GetResultList();
    f.State().expression.SetText("match");
    f.State().nextRow = 0;
    int a = f.FindNext();
    int b = f.FindNext();
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);
    EXPECT_EQ(Selected(list), (std::vector<int>{b}));
    int next = f.State().nextRow;
    EXPECT_EQ(f.FindNext(), -1);
    EXPECT_EQ(f.State().nextRow, next);
    EXPECT_EQ(Selected(list), (std::vector<int>{b}));
    // The poster matches where no subject does.
    f.State().expression.SetText("Poster");
    f.State().nextRow = 0;
    // AddArticles gives every article the same poster, so the first row already matches.
    EXPECT_EQ(f.FindNext(), 0);
}

// With no results the script never runs, which shows that no dialog appeared.
TEST_F(SessionDownloadsTest, FindInResultsDoesNotOpenOnAnEmptyListAndRestartsAtRowZero)
{
    CSearchSession* s = Open();
    CTabSearch& f = s->GetResultFinder();
    bool opened = false;
    pwtest::RunModal([&] { return static_cast<INT_PTR>(f.FindWithin()); }, [&](HWND) { opened = true; });
    EXPECT_FALSE(opened);
    AddArticles(s, {"alpha", "beta", "alpha two"});
    // A starting row beyond the three results would leave nothing to find, so a hit shows that
    // Find begins again at row 0.
    f.State().nextRow = 3;
    pwtest::ModalOutcome out = pwtest::RunModal([&] { return static_cast<INT_PTR>(f.FindWithin()); },
                                                [&](HWND w) {
                                                    pwtest::DialogDriver d(w);
                                                    d.SetText(IDC_FW_TEXT, "alpha");
                                                    d.Screenshot("find_in_results");
                                                    Press(w, IDC_FW_FIND);
                                                });
    // The result is the row found, so 0 is a valid answer and a failure has to be negative.
    EXPECT_GE(out.result, 0);
    EXPECT_STREQ(s->GetArticleList()->GetResult(static_cast<int>(out.result))->subject.c_str(), "alpha");
    // The expression is kept for the next opening.
    std::string shown;
    pwtest::RunModal([&] { return static_cast<INT_PTR>(f.FindWithin()); },
                     [&](HWND w) {
                         shown = pwtest::DialogDriver(w).Text(IDC_FW_TEXT);
                         Press(w, IDCANCEL);
                     });
    EXPECT_EQ(shown, "alpha");
}

// The recorder catches what would be handed to the shell, so no browser starts. The configured
// host replaces the built-in one, and the typed text is escaped as in the address test: "a b&c"
// becomes a%20b%26c.
TEST_F(SessionDownloadsTest, NZBSearchOpensTheAddressThroughTheShell)
{
    CSearchSession* s = Open();
    gSettings.Set("NZBSearchHost", "search.pellwick.test");
    pwtest::ShellLaunchRecorder shell;
    pwtest::RunModal([&] { return NZBSearchDlg().DoModal(s->GetSearchPage()); },
                     [&](HWND w) {
                         pwtest::DialogDriver d(w);
                         d.SetText(IDC_NS_TEXT, "a b&c");
                         d.Screenshot("nzb_search");
                         Press(w, IDOK);
                     });
    ASSERT_EQ(shell.Targets().size(), 1u);
    EXPECT_EQ(shell.Targets()[0],
              "http://search.pellwick.test/nzbsearch.php?adv_age=70&max=25&q=a%20b%26c&server=");
    gSettings.Set("NZBSearchHost", "");
}

// Opens the dialog just for its picture and cancels it, so nothing is queued.
TEST_F(SessionDownloadsTest, ManualArticleScreenshot)
{
    CSearchSession* s = Open();
    pwtest::RunModal([&] { return static_cast<INT_PTR>(s->OnManualDownload(false)); },
                     [&](HWND w) {
                         pwtest::DialogDriver d(w);
                         d.Screenshot("manual_article");
                         Press(w, IDCANCEL);
                     });
}

} // namespace
