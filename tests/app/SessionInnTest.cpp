// A search session against the private INN2 server: an online refresh of about two
// thousand articles shows every one of them, an offline refresh from the header cache
// alone gives the same rows, and "closesubjects" connects again for every refresh.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "connections/TransferSettings.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "foundation/Log.h"
#include "support/LoopbackListener.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

const char* const kGroup = "pellwick.sessions";

struct Expected {
    std::string subject;
    std::string from;
};

// The articles the feed posted: subject and poster of each.
std::vector<Expected> ReadArticles()
{
    std::vector<Expected> out;
    const char* folder = std::getenv("PW_SESSION_ARTICLES");
    if (!folder)
        return out;
    std::string win = pwtest::ToWinPath(folder);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((win + "\\article*.txt").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        std::string text;
        pwtest::ReadFileBytes(win + "\\" + fd.cFileName, text);
        Expected e;
        size_t s = text.find("\nSubject: ");
        size_t f = text.find("\nFrom: ");
        e.subject = text.substr(s + 10, text.find('\n', s + 1) - s - 10);
        e.from = text.substr(f + 7, text.find('\n', f + 1) - f - 7);
        out.push_back(e);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

std::string ItemText(HWND list, int row, int column)
{
    char text[512] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

class SessionInn : public ::testing::Test {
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
        SetLogFolder(dir.Path().c_str());
        SetServerDelay(1);
        SetServerTimeout(20);
        SetUseCacheFile(1);
        SetUseXover(1);
        SetNoCache(0);
        SetEDSF(0);
        SetShowLowestPartOnly(0);
        SetSortSubjects(8);
        SetSubjectSize(1);
        SetNewsServer("127.0.0.1");
        SetNewsPort(std::to_string(port).c_str());
        CGroupList list;
        list.Add(new CGroup(kGroup, 0, "", "", "", ""));
        ASSERT_TRUE(list.Save((dir / "inn.lst").c_str(), 0));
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
        gSwitches.closeSubjects = 0;
    }
    CSearchSession* Open()
    {
        auto* s = new CSearchSession("inn.lst", dir.Path(), "*", "", 0, 0, 0, 0, 0, 0, 0);
        s->m_nRefreshMode = 0;  // new articles: the group's next number moves past them
        EXPECT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        return s;
    }
    // An online refresh to its end (the connection calls the session back).
    bool RefreshOnline(CSearchSession* s)
    {
        if (s->OnRefresh(true) != 1)
            return false;
        DWORD last = GetTickCount();
        return pwtest::PumpUntil([&] {
            if (GetTickCount() - last >= 200) {
                last = GetTickCount();
                CPWNNTP::OnTickAll();
            }
            return !s->GetConnection()->IsJobActive();
        }, 120000);
    }
    std::string Status(CSearchSession* s)
    {
        char text[64] = {};
        GetDlgItemTextA(s->GetSearchPage(), IDC_SS_STATUS, text, sizeof text);
        return text;
    }
    int LogLinesWith(CSearchSession* s, const char* text)
    {
        HWND view = GetDlgItem(s->GetLogPage(), IDC_SS_LOGLIST);
        int n = static_cast<int>(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0)), found = 0;
        for (int i = 0; i < n; ++i)
            if (ItemText(view, i, 0).find(text) != std::string::npos)
                ++found;
        return found;
    }
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    HWND container = nullptr;
    int port = 0;
};

TEST_F(SessionInn, OnlineThenOfflineRefreshShowEveryArticle)
{
    std::vector<Expected> articles = ReadArticles();
    ASSERT_GE(articles.size(), 2000u);
    pwtest::MessageBoxRecorder boxes;
    CSearchSession* s = Open();
    ASSERT_TRUE(RefreshOnline(s));
    std::string found = "Found: " + std::to_string(articles.size());
    EXPECT_EQ(Status(s), found);
    HWND list = s->GetResultList();
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(articles.size()));

    std::map<std::string, int> want, got;
    for (const auto& e : articles)
        ++want[e.subject + "|" + e.from];
    int n = static_cast<int>(articles.size());
    for (int i = 0; i < n; ++i) {
        ++got[ItemText(list, i, 2) + "|" + ItemText(list, i, 3)];
        std::string kb = ItemText(list, i, 1);
        ASSERT_EQ(kb.size(), 3u) << i;  // small articles: "0.n"
        EXPECT_EQ(kb.substr(0, 2), "0.");
        ASSERT_FALSE(ItemText(list, i, 4).empty()) << i;
    }
    EXPECT_EQ(got, want);
    // Sorted by subject ("SortSubjects" 8).
    EXPECT_LE(_stricmp(ItemText(list, 0, 2).c_str(), ItemText(list, n - 1, 2).c_str()), 0);
    // The group's next number now stands past the last article.
    EXPECT_GE(s->GetGroupList()->GetCurrentNext().Value(), articles.size());
    // Saved as "Highest Scanned" (the setting's default), the list keeps that number: a
    // session saves its list so when it steps on, chains or closes.
    const std::string saved = dir / "saved.lst";
    ASSERT_TRUE(s->GetGroupList()->Save(saved.c_str(), CGroupList::kCommitHighestScanned));
    CGroupList reread;
    ASSERT_EQ(reread.Load(saved.c_str(), false), DataFileStatus::Read);
    ASSERT_NE(reread.GetAt(0), nullptr);
    EXPECT_GE(reread.GetAt(0)->m_nextArticle.Value(), articles.size());

    // The server out of reach: the header cache alone gives the same rows.
    SetNewsPort("1");
    CSearchSession* offline = Open();
    ASSERT_EQ(offline->OnRefresh(false), 1);
    EXPECT_EQ(Status(offline), found);
    std::map<std::string, int> cached;
    HWND list2 = offline->GetResultList();
    for (int i = 0; i < n; ++i)
        ++cached[ItemText(list2, i, 2) + "|" + ItemText(list2, i, 3)];
    EXPECT_EQ(cached, want);
    EXPECT_EQ(boxes.Count(), 0u);
}

// "Remember... Leave New pointer unchanged" (RememberHighest 3): the refresh reads the
// group and records how far, but the group's next number, which the next refresh starts
// from and a save writes, stays as loaded. "Highest Scanned" would commit the scan.
TEST_F(SessionInn, LeaveNewPointerUnchangedKeepsTheNextNumber)
{
    SetRememberHighest(3);
    CSearchSession* s = Open();
    ASSERT_TRUE(RefreshOnline(s));
    CGroup* group = s->GetGroupList()->GetCurrentGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_nextArticle.Value(), 0u);
    EXPECT_GE(group->m_highestScanned.Value(), 2000u);
    const std::string kept = dir / "kept.lst", scanned = dir / "scanned.lst";
    ASSERT_TRUE(s->GetGroupList()->Save(kept.c_str(), CGroupList::kCommitLeaveUnchanged));
    ASSERT_TRUE(s->GetGroupList()->Save(scanned.c_str(), CGroupList::kCommitHighestScanned));
    CGroupList keptList, scannedList;
    ASSERT_EQ(keptList.Load(kept.c_str(), false), DataFileStatus::Read);
    ASSERT_EQ(scannedList.Load(scanned.c_str(), false), DataFileStatus::Read);
    EXPECT_EQ(keptList.GetAt(0)->m_nextArticle.Value(), 0u);
    EXPECT_GE(scannedList.GetAt(0)->m_nextArticle.Value(), 2000u);
    SetRememberHighest(0);
}

TEST_F(SessionInn, CloseSubjectsConnectsForEveryRefresh)
{
    CSearchSession* s = Open();
    gSwitches.closeSubjects = 1;
    ASSERT_TRUE(RefreshOnline(s));
    EXPECT_EQ(s->GetConnection()->GetConnectionState(), CPWNNTP::StateClosed);
    ASSERT_TRUE(RefreshOnline(s));
    EXPECT_EQ(LogLinesWith(s, "Connected to"), 2);

    // Without the switch the connection stays open for the next refresh.
    gSwitches.closeSubjects = 0;
    ASSERT_TRUE(RefreshOnline(s));
    EXPECT_NE(s->GetConnection()->GetConnectionState(), CPWNNTP::StateClosed);
    ASSERT_TRUE(RefreshOnline(s));
    EXPECT_EQ(LogLinesWith(s, "Connected to"), 3);
}

} // namespace
