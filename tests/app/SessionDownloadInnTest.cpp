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

} // namespace
