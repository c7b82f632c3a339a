// A session against the private INN2 server: the group of the ten-part yEnc set (made by
// uuenview) is refreshed, Download All queues every part from the results, and the file
// decoded into the session's attachments folder is byte for byte the original.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "app/AppGlobals.h"
#include "app/ArticleWiring.h"
#include "app/CommandLine.h"
#include "app/SearchSession.h"
#include "app/viewers/ArticleWnd.h"
#include "app/viewers/ViewerLinks.h"
#include "connections/ArticleLinks.h"
#include "connections/CPWNNTP.h"
#include "engine/DownloadQueue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "support/LoopbackListener.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"

namespace {

const char* const kGroup = "pellwick.download";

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
        gSettings.Set("CacheFolder", dir.Path());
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
        container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 500, nullptr, nullptr,
                                    g_hInstance, nullptr);
    }
    void TearDown() override
    {
        DeleteAllSessions();
        DestroyWindow(container);
    }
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
    s->m_nCurrentTab = 1;
    s->ShowCurrentTab();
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
