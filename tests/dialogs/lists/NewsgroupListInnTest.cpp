// "Refresh Newsgroups" against the private INN2 server: every group, the search and filter
// expressions, and the wildmat pattern; the editor's master view then reads the new list.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "connections/NNTPScript.h"
#include "dialogs/lists/NewsgroupListDialog.h"
#include "foundation/settings/Config.h"
#include "headers/MasterList.h"
#include "support/MessagePump.h"
#include "support/dialogs/DialogTest.h"
#include "support/PlainServerList.h"

namespace {

// Runs the same dialog against a real news server, so the replies are not under the test's
// control. The checks therefore ask whether certain groups are present or absent and never compare
// whole lists or counts.
class NewsgroupListInnTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetSPA(0);
        int port = pwtest::InnPort("port");
        // Without a port there is no server to talk to, so the setup fails here and the test body
        // is skipped.
        ASSERT_GT(port, 0);
        SetMasterListFolder(dir.Path().c_str());
        SetNewsServer("127.0.0.1");
        SetNewsPort(std::to_string(port).c_str());
        SetUsername("");
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "masterlist.txt", "old.group 1 1 y\r\n"));
    }
    void TearDown() override
    {
        SetMasterListFolder("");
        DialogTest::TearDown();
    }
    std::vector<std::string> Refresh()
    {
        // The script presses nothing and just waits, because the dialog is expected to close by
        // itself once the list is stored. A refresh that fails would use up the 60 seconds.
        pwtest::ModalOutcome run = pwtest::RunModal([] { return OpenNewsgroupListDialog(nullptr); }, [&](HWND w) {
            EXPECT_TRUE(nntptest::PumpTicking([&] { return !IsWindowVisible(w); }, 60000));
        });
        pwtest::PumpFor(800);
        EXPECT_EQ(run.result, IDOK);
        MasterList names;
        // Loaded from the file through MasterList, so each refresh also checks that the stored
        // list can be read back.
        EXPECT_TRUE(names.Load((dir / "masterlist.txt").c_str()));
        std::vector<std::string> out;
        for (int i = 0; i < names.GetCount(); ++i)
            out.push_back(names.GetName(i));
        return out;
    }
    static bool Has(const std::vector<std::string>& names, const char* name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

TEST_F(NewsgroupListInnTest, TheThreeListTypes)
{
    SetNewsgroupMaskType(0);
    std::vector<std::string> all = Refresh();
    EXPECT_TRUE(Has(all, "alt.binaries.pictures"));
    EXPECT_TRUE(Has(all, "alt.binaries.sounds"));
    EXPECT_TRUE(Has(all, "alt.test"));
    EXPECT_TRUE(Has(all, "pellwick.test"));
    // The group written by SetUp must be gone, which shows that the new list replaces the old one
    // and is not added to it.
    EXPECT_FALSE(Has(all, "old.group"));

    SetNewsgroupMaskType(1);
    SetNewsgroupSearchMask("binaries");
    SetNewsgroupFilterMask("sounds");
    // The file still holds every group from the first refresh, so the missing names below also
    // prove that it was written anew.
    std::vector<std::string> matched = Refresh();
    EXPECT_TRUE(Has(matched, "alt.binaries.pictures"));
    EXPECT_FALSE(Has(matched, "alt.binaries.sounds"));
    EXPECT_FALSE(Has(matched, "alt.test"));

    SetNewsgroupMaskType(2);
    SetNewsgroupWildmatMask("alt.binaries.*");
    std::vector<std::string> wild = Refresh();
    EXPECT_TRUE(Has(wild, "alt.binaries.pictures"));
    // The filter "sounds" from the second step is still set, so finding this group shows that the
    // wildmat type ignores it.
    EXPECT_TRUE(Has(wild, "alt.binaries.sounds"));
    EXPECT_FALSE(Has(wild, "alt.test"));
    EXPECT_FALSE(Has(wild, "pellwick.test"));
}

} // namespace
