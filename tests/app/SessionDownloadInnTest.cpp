// A session against the private INN2 server: the group of the ten-part yEnc set (made by
// uuenview) is refreshed, Download All queues every part from the results, and the file
// decoded into the session's attachments folder is byte for byte the original. Also: the
// same download held part-way through an article by a relay (the Queue tab's "NN%" and the
// part files), a MIME post (uuenview -a -b), NZB import with and without Force Download
// over a message-id history that holds every segment, and Auto over such a history.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ArticleWiring.h"
#include "app/CommandLine.h"
#include "app/SearchSession.h"
#include "app/TabQueue.h"
#include "app/res/SessionDownloadsRes.h"
#include "app/viewers/ArticleWnd.h"
#include "app/viewers/ViewerLinks.h"
#include "connections/ArticleLinks.h"
#include "connections/CPWNNTP.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "engine/DownloadQueue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/MsgIdManager.h"
#include "support/LoopbackListener.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"
#include "support/PlainServerList.h"

namespace {

const char* const kGroup = "pellwick.download";

// Sits between the session and the news server. Held, it passes on only a budget of the
// server's bytes and then keeps the rest back until released: a download stops part-way
// through its articles for as long as a test looks at it.
class GatedRelay {
public:
    explicit GatedRelay(int target) : m_target(target)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 40);
        int len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~GatedRelay()
    {
        m_stop = true;
        m_acceptor.join();
        for (std::thread& t : m_threads)
            t.join();
        for (SOCKET s : m_sockets)
            closesocket(s);
        closesocket(m_listen);
    }
    GatedRelay(const GatedRelay&) = delete;
    GatedRelay& operator=(const GatedRelay&) = delete;
    int Port() const { return m_port; }
    void Hold(long budget)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_budget = budget;
        m_held = true;
        m_stalled = false;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    // Some of the server's bytes are being kept back.
    bool Stalled() const { return m_stalled; }

private:
    static bool Readable(SOCKET s)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tv{0, 50000};
        return select(0, &set, nullptr, nullptr, &tv) > 0;
    }
    void AcceptLoop()
    {
        while (!m_stop) {
            if (!Readable(m_listen))
                continue;
            SOCKET client = accept(m_listen, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                continue;
            SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<u_short>(m_target));
            if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                closesocket(server);
                closesocket(client);
                continue;
            }
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            m_threads.emplace_back([this, client, server] { Pass(client, server, false); });
            m_threads.emplace_back([this, client, server] { Pass(server, client, true); });
        }
    }
    // Copies from one side to the other until either side closes or the relay stops.
    void Pass(SOCKET from, SOCKET to, bool gated)
    {
        char buffer[4096];
        while (!m_stop) {
            if (!Readable(from))
                continue;
            int n = recv(from, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            int sent = 0;
            while (sent < n && !m_stop) {
                int take = n - sent;
                if (gated) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_held) {
                        take = static_cast<int>(std::min<long>(take, m_budget));
                        m_budget -= take;
                        m_stalled = take == 0;
                    }
                }
                if (take == 0) {
                    Sleep(10);
                    continue;
                }
                int done = send(to, buffer + sent, take, 0);
                if (done <= 0)
                    return (void)shutdown(to, SD_BOTH);
                sent += done;
            }
        }
        shutdown(to, SD_SEND);
    }
    int m_target;
    int m_port = 0;
    SOCKET m_listen = INVALID_SOCKET;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stalled{false};
    std::mutex m_mutex;
    bool m_held = false;
    long m_budget = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_threads;
    std::vector<SOCKET> m_sockets;
};

// "NN%" as the Status column shows a slot's progress; its number in *value.
bool IsPercent(const std::string& text, int* value)
{
    if (text.size() < 2 || text.size() > 4 || text.back() != '%')
        return false;
    int v = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return v <= 100;
}

// The names of the part files under a folder (its subfolders included), sorted.
void FindPartFiles(const std::string& folder, std::vector<std::string>& out)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FindPartFiles(folder + "\\" + name, out);
        else if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".PWT") == 0)
            out.push_back(name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(out.begin(), out.end());
}

// The ten segments of the yEnc set by message-id, as an NZB file lists them.
std::string DownloadSetNzb()
{
    std::string nzb = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
                      "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      " <file poster=\"dl@pellwick.test\" date=\"1797489000\" "
                      "subject=\"&quot;pwdl.bin&quot; yEnc (1/10)\">\n"
                      "  <groups><group>pellwick.download</group></groups>\n  <segments>\n";
    for (int i = 1; i <= 10; ++i)
        nzb += "   <segment bytes=\"26000\" number=\"" + std::to_string(i) + "\">pwdl-" + std::to_string(i) +
               "@pellwick.test</segment>\n";
    return nzb + "  </segments>\n </file>\n</nzb>\n";
}

// Every segment of the yEnc set in the message-id history, as downloaded bodies.
void PutDownloadSetInHistory()
{
    gMsgIdManager.Clear();
    for (int i = 1; i <= 10; ++i) {
        CMsgId* entry = nullptr;
        std::string id = "pwdl-" + std::to_string(i) + "@pellwick.test";
        ASSERT_TRUE(gMsgIdManager.Add(id.c_str(), &entry));
        ASSERT_NE(entry, nullptr);
        entry->m_flags |= CMsgId::kFlagBody;
    }
    SetMsgIdSkip(1);
    SetMsgIdDays(7);
}

class SessionDownloadInn : public ::testing::Test {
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
        ASSERT_GT(port, 0);
        pwtest::KeepRecordDataIn(dir.Path());
        SetPartsDir((dir / "parts").c_str());
        SetPicDir((dir / "att").c_str());
        CreateDirectoryA((dir / "att").c_str(), nullptr);
        SetLogFolder(dir.Path().c_str());
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetUseCacheFile(0);
        SetUseXover(1);
        SetEDSF(0);
        SetMsgIdSkip(0);
        SetNoDelPWT(0);
        SetShowPictures(0);
        SetOverwriteOption(1);
        SetShowLowestPartOnly(0);
        SetSortSubjects(0);
        SetSubjectSize(1);
        SetNewsServer("127.0.0.1");
        SetNewsPort(std::to_string(port).c_str());
        WireArticleLinks();
        CGroupList list;
        list.Add(new CGroup(kGroup, 0, "", "", "", ""));
        ASSERT_TRUE(list.Save((dir / "dl.lst").c_str(), 0));
        CGroupList mime;
        mime.Add(new CGroup("pellwick.sessiondl", 0, "", "", "", ""));
        ASSERT_TRUE(mime.Save((dir / "mime.lst").c_str(), 0));
        gMsgIdManager.Clear();
        container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 500, nullptr, nullptr,
                                    g_hInstance, nullptr);
    }
    void TearDown() override
    {
        DeleteAllSessions();
        // Each session's end saved the settings: the data folders must still be the test's own.
        EXPECT_EQ(pwtest::DataFoldersOutside(dir.Path()), "");
        SetLogFolder("");
        DestroyWindow(container);
        gMsgIdManager.Clear();
        pwtest::PumpFor(20);
    }
    CSearchSession* OpenRefreshed(const char* list, const char* search, unsigned char autoSearch = 0)
    {
        auto* s = new CSearchSession(list, dir.Path(), search, "", 0, autoSearch, 0, 0, 0, 0, 0);
        s->m_nRefreshMode = 0;
        EXPECT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        EXPECT_EQ(s->OnRefresh(true), 1);
        EXPECT_TRUE(PumpTicking([&] { return !s->GetConnection()->IsJobActive(); }, 120000));
        return s;
    }
    bool WaitDownloaded(CSearchSession* s, unsigned ms = 120000)
    {
        return PumpTicking([&] {
            return s->GetQueue()->GetCount() == 0 && s->GetDownloader()->GetBusySlotCount() == 0;
        }, ms);
    }
    bool SameFile(const std::string& made, const std::string& original)
    {
        std::string a, b;
        EXPECT_TRUE(pwtest::ReadFileBytes(made, a)) << made;
        EXPECT_TRUE(pwtest::ReadFileBytes(original, b)) << original;
        EXPECT_EQ(a.size(), b.size());
        return !b.empty() && a == b;
    }
    // Picks an NZB file of the session's folder in the Queue tab's open dialog.
    void LoadNzbThroughTheTab(CSearchSession* s, UINT command, const char* name)
    {
        char before[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof before, before);
        ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
        pwtest::ModalOutcome run = pwtest::RunModal([&] { s->GetQueueTab().RunCommand(command); return INT_PTR(0); },
                                                    [&](HWND w) {
                                                        HWND edit = GetDlgItem(w, 0x47c);
                                                        if (!edit)
                                                            edit = GetDlgItem(w, 0x480);
                                                        ASSERT_NE(edit, nullptr);
                                                        SetWindowTextA(edit, name);
                                                        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                                     reinterpret_cast<LPARAM>(GetDlgItem(w, IDOK)));
                                                    });
        SetCurrentDirectoryA(before);
        EXPECT_TRUE(run.closedByScript) << "the open dialog stayed open";
    }
    std::string DownloadSetFile() const { return pwtest::BinaryDir() + "\\testdata\\downloadset\\pwdl.bin"; }
    bool PumpTicking(const std::function<bool()>& done, unsigned ms)
    {
        DWORD last = GetTickCount();
        return pwtest::PumpUntil([&] {
            if (GetTickCount() - last >= 200) {
                last = GetTickCount();
                CPWNNTP::OnTickAll();
            }
            return done();
        }, ms);
    }
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    HWND container = nullptr;
    int port = 0;
};

TEST_F(SessionDownloadInn, DownloadAllDecodesTheYencSetByteForByte)
{
    pwtest::MessageBoxRecorder boxes;
    auto* s = new CSearchSession("dl.lst", dir.Path(), "pwdl", "", 0, 0, 0, 0, 0, 0, 0);
    s->m_nRefreshMode = 0;
    ASSERT_TRUE(s->Create(container));
    s->Show(SW_SHOW);
    ASSERT_EQ(s->OnRefresh(true), 1);
    ASSERT_TRUE(PumpTicking([&] { return !s->GetConnection()->IsJobActive(); }, 120000));
    ASSERT_GE(s->GetArticleList()->GetResultCount(), 10);

    s->OnDownloadAll(0);
    CDownloader* d = s->GetDownloader();
    ASSERT_NE(d, nullptr);
    EXPECT_GT(d->GetBusySlotCount(), 0);
    s->NextTab();  // the Queue tab, as Ctrl+Tab shows it
    pwtest::PumpFor(100);
    pwtest::DialogDriver(s->GetTabHost()).Screenshot("queue_tab_downloading");
    ASSERT_TRUE(PumpTicking([&] { return s->GetQueue()->GetCount() == 0 && d->GetBusySlotCount() == 0; }, 120000));

    std::string made, original;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "att\\pwdl.bin", made));
    ASSERT_TRUE(pwtest::ReadFileBytes(pwtest::BinaryDir() + "\\testdata\\downloadset\\pwdl.bin", original));
    EXPECT_EQ(made.size(), original.size());
    EXPECT_TRUE(made == original);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Held part-way through its articles (a set whose articles say their line counts), the
// download shows each busy row's progress as "NN%" in the Queue tab (screenshot), and with
// "NoDelPWT" every article's part file stays beside the decoded file once the relay lets
// the rest through.
TEST_F(SessionDownloadInn, HeldMidDownloadTheQueueShowsPercentsAndThePartFilesStay)
{
    pwtest::MessageBoxRecorder boxes;
    SetNoDelPWT(1);
    GatedRelay relay(port);
    SetNewsPort(std::to_string(relay.Port()).c_str());
    CSearchSession* s = OpenRefreshed("mime.lst", "pwheld");
    ASSERT_EQ(s->GetArticleList()->GetResultCount(), 4);
    // About one and a half of the set's four articles.
    relay.Hold(80000);
    s->OnDownloadAll(0);
    CDownloader* d = s->GetDownloader();
    ASSERT_GT(d->GetBusySlotCount(), 0);
    s->NextTab();  // the Queue tab, as Ctrl+Tab shows it
    CTabQueue& tab = s->GetQueueTab();
    // Every busy row shows a percentage; wait until one of them is part-way.
    std::vector<std::string> odd;
    std::string shown;
    auto partWay = [&] {
        bool seen = false;
        shown.clear();
        for (int row = 0; row < s->GetQueue()->GetCount(); ++row) {
            if (s->GetQueue()->GetState(row) != 1)
                continue;
            std::string text = tab.CellText(row, 0);
            shown += "[" + text + "]";
            int value = -1;
            if (!IsPercent(text, &value))
                odd.push_back(text);
            else if (value > 0 && value < 100)
                seen = true;
        }
        return seen && relay.Stalled();
    };
    ASSERT_TRUE(PumpTicking(partWay, 60000)) << "no row showed a part-way percentage: " << shown << " stalled "
                                             << relay.Stalled() << " queued " << s->GetQueue()->GetCount();
    EXPECT_TRUE(odd.empty()) << odd.front();
    EXPECT_GT(s->GetQueue()->GetCount(), 0);
    pwtest::DialogDriver(s->GetTabHost()).Screenshot("queue_tab_mid_download");
    relay.Release();
    ASSERT_TRUE(WaitDownloaded(s));
    EXPECT_TRUE(SameFile(dir / "att\\pwheld.bin", pwtest::BinaryDir() + "\\testdata\\sessionsets\\pwheld.bin"));
    std::vector<std::string> parts;
    FindPartFiles(dir / "parts", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"pwheld.bin.1.4.PWT", "pwheld.bin.2.4.PWT", "pwheld.bin.3.4.PWT",
                                               "pwheld.bin.4.4.PWT"}));
    EXPECT_EQ(boxes.Count(), 0u);
}

// A one-article MIME post (multipart/mixed with a base64 attachment, made by uuenview)
// queued from the results decodes to the original file.
TEST_F(SessionDownloadInn, DownloadAllDecodesAMimePostByteForByte)
{
    pwtest::MessageBoxRecorder boxes;
    CSearchSession* s = OpenRefreshed("mime.lst", "pwmime");
    ASSERT_EQ(s->GetArticleList()->GetResultCount(), 1);
    s->OnDownloadAll(0);
    ASSERT_TRUE(WaitDownloaded(s));
    EXPECT_TRUE(SameFile(dir / "att\\pwmime.jpg", pwtest::BinaryDir() + "\\testdata\\sessionsets\\pwmime.jpg"));
    EXPECT_EQ(boxes.Count(), 0u);
}

// NZB import through the Queue tab fetches the segments by message-id. With every segment
// in the message-id history, "Load From .NZB File" queues nothing, and "Load NZB && Force
// Download" fetches them all again.
TEST_F(SessionDownloadInn, NzbImportDownloadsAndForceDownloadPassesTheHistory)
{
    pwtest::MessageBoxRecorder boxes;
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pwdl.nzb", DownloadSetNzb()));
    auto* s = new CSearchSession("dl.lst", dir.Path(), "", "", 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(s->Create(container));
    s->Show(SW_SHOW);
    LoadNzbThroughTheTab(s, IDM_QT_LOADNZB, "pwdl.nzb");
    EXPECT_GT(s->GetDownloader()->GetBusySlotCount(), 0);
    ASSERT_TRUE(WaitDownloaded(s));
    const std::string made = dir / "att\\pwdl.bin";
    EXPECT_TRUE(SameFile(made, DownloadSetFile()));

    ASSERT_TRUE(DeleteFileA(made.c_str()));
    PutDownloadSetInHistory();
    LoadNzbThroughTheTab(s, IDM_QT_LOADNZB, "pwdl.nzb");
    EXPECT_EQ(s->GetQueue()->GetCount(), 0);
    EXPECT_EQ(s->GetDownloader()->GetBusySlotCount(), 0);

    LoadNzbThroughTheTab(s, IDM_QT_LOADNZBFORCE, "pwdl.nzb");
    EXPECT_GT(s->GetQueue()->GetCount() + s->GetDownloader()->GetBusySlotCount(), 0);
    ASSERT_TRUE(WaitDownloaded(s));
    EXPECT_TRUE(SameFile(made, DownloadSetFile()));
    EXPECT_EQ(boxes.Count(), 0u);
}

// Auto with every article of the group already in the message-id history: Download All
// queues nothing and downloads nothing; the session moves on, and as the list's only group
// was its last, the automatic run ends and the session closes itself.
TEST_F(SessionDownloadInn, AutoWithEveryArticleInTheHistoryEndsTheRunWithoutDownloading)
{
    pwtest::MessageBoxRecorder boxes;
    PutDownloadSetInHistory();
    // Not through OpenRefreshed: the session may close itself before its refresh is seen
    // to end, so nothing here touches it once the refresh has started.
    auto* s = new CSearchSession("dl.lst", dir.Path(), "pwdl", "", 0, 1, 0, 0, 0, 0, 0);
    s->m_nRefreshMode = 0;
    ASSERT_TRUE(s->Create(container));
    s->Show(SW_SHOW);
    ASSERT_EQ(s->OnRefresh(true), 1);
    // While the session is still there (it is the only one), what its refresh found and
    // what it queued: an empty refresh would end the run the same way.
    int mostResults = 0, mostQueued = 0, mostBusy = 0;
    ASSERT_TRUE(PumpTicking([&] {
        if (GetSessionCount() == 0)
            return true;
        if (s->GetArticleList())
            mostResults = std::max(mostResults, s->GetArticleList()->GetResultCount());
        if (s->GetQueue())
            mostQueued = std::max(mostQueued, s->GetQueue()->GetCount());
        if (s->GetDownloader())
            mostBusy = std::max(mostBusy, s->GetDownloader()->GetBusySlotCount());
        return false;
    }, 120000));
    EXPECT_GE(mostResults, 10);
    EXPECT_EQ(mostQueued, 0);
    EXPECT_EQ(mostBusy, 0);
    pwtest::PumpFor(300);
    EXPECT_EQ(GetFileAttributesA((dir / "att\\pwdl.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(boxes.Count(), 0u);
}

// "Connections" changed on the Server page of the settings sheet while a session is open:
// the session's downloader (made with one connection) downloads over the new count once
// Apply has run, without a new session.
TEST_F(SessionDownloadInn, ConnectionsAppliedInTheSheetReachTheOpenSessionsDownloader)
{
    pwtest::MessageBoxRecorder boxes;
    pwtest::ResetSettingsXml(dir.Path());
    SetDLConnections(1);
    CSearchSession* s = OpenRefreshed("dl.lst", "pwdl");
    ASSERT_GE(s->GetArticleList()->GetResultCount(), 10);
    ASSERT_EQ(CDownloader::GetMaxConnections(), 1);

    pwtest::ModalOutcome run = pwtest::RunModal([&] { return CreatePropertySheet(container); }, [&](HWND sheet) {
        pwtest::DialogDriver d(sheet);
        d.ShowPage(0);
        d.SetText(IDC_SERVER_ADDRESS, "127.0.0.1");
        d.SetText(IDC_SERVER_PORT, std::to_string(port));
        d.SetText(IDC_SERVER_CONNECTIONS, "3");
        d.SetText(IDC_SERVER_REJECTDELAY, "1");
        d.SetText(IDC_SERVER_ERRORDELAY, "1");
        d.Apply();
        d.OK();
    });
    ASSERT_TRUE(run.closedByScript);
    EXPECT_EQ(GetDLConnections(), 3u);

    s->OnDownloadAll(0);
    CDownloader* d = s->GetDownloader();
    ASSERT_NE(d, nullptr);
    int mostBusy = 0;
    ASSERT_TRUE(PumpTicking([&] {
        mostBusy = std::max(mostBusy, d->GetBusySlotCount());
        return s->GetQueue()->GetCount() == 0 && d->GetBusySlotCount() == 0;
    }, 120000));
    EXPECT_EQ(mostBusy, 3);
    EXPECT_EQ(d->GetConfiguredSlots(), 3);
    EXPECT_TRUE(SameFile(dir / "att\\pwdl.bin", DownloadSetFile()));
    EXPECT_EQ(boxes.Count(), 0u);
}

// The file the article download handed to the article window.
std::string g_shownArticle;
void (*g_showArticle)(const char*, uint32_t) = nullptr;
void RecordShownArticle(const char* path, uint32_t method)
{
    g_shownArticle = path ? path : "";
    g_showArticle(path, method);
}

TEST_F(SessionDownloadInn, ViewTextOpensTheArticleWindowAndDestroysTheFetchedFile)
{
    pwtest::MessageBoxRecorder boxes;
    CGroupList list;
    list.Add(new CGroup("pellwick.viewtext", 0, "", "", "", ""));
    ASSERT_TRUE(list.Save((dir / "vt.lst").c_str(), 0));
    // As start-up does: the rich edit library is loaded, and the parts' deletion method is
    // the loaded settings' default (a plain delete) rather than the record's empty 0.
    HMODULE richEdit = LoadLibraryA("RICHED20.DLL");
    SetDelMethodParts(2);
    InstallViewerLinks(container);
    g_showArticle = g_ArticleLinks.showArticle;
    g_ArticleLinks.showArticle = RecordShownArticle;
    g_shownArticle.clear();

    auto* s = new CSearchSession("vt.lst", dir.Path(), "*", "", 0, 0, 0, 0, 0, 0, 0);
    s->m_nRefreshMode = 0;
    ASSERT_TRUE(s->Create(container));
    s->Show(SW_SHOW);
    ASSERT_EQ(s->OnRefresh(true), 1);
    ASSERT_TRUE(PumpTicking([&] { return !s->GetConnection()->IsJobActive(); }, 120000));
    ASSERT_EQ(s->GetArticleList()->GetResultCount(), 1);

    HWND results = s->GetResultList();
    ListView_SetItemState(results, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(results, 0, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(s->OnViewText());
    ASSERT_TRUE(PumpTicking([&] { return g_ArticleWindows.GetCount() > 0; }, 120000));
    pwtest::PumpFor(200);

    HWND window = g_ArticleWindows.GetAt(0);
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ("Article Text", title);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    EXPECT_STREQ("PWArticleWindow", className);
    HWND edit = FindWindowExA(window, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, edit);
    GetClassNameA(edit, className, sizeof className);
    EXPECT_STREQ("RichEdit20A", className);
    std::string text(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(edit, &text[0], static_cast<int>(text.size()))));
    for (const char* line :
         {"First line of the article to read.", "Second line, with a number: 4711.", "Last line."})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    pwtest::DialogDriver(window).Screenshot("article_text_from_inn2");

    ASSERT_FALSE(g_shownArticle.empty());
    std::string errors;
    pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(g_shownArticle.c_str())) << g_shownArticle << "\n" << errors;
    EXPECT_EQ(boxes.Count(), 0u);
    CloseAllArticleWindows();
    EXPECT_EQ(0, g_ArticleWindows.GetCount());
    g_ArticleLinks.showArticle = g_showArticle;
    if (richEdit) FreeLibrary(richEdit);
}

} // namespace
