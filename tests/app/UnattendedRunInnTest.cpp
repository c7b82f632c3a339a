// pellwk.exe started on an NZB file with "-close": the session downloads the ten-part set
// from the private INN2 server, closes itself when its queue has emptied, and the program
// ends by itself after the last decode. Without "-close" the session stays open. And a
// group list whose login INN2 refuses ends a "-close" run by itself too.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "headers/GroupList.h"
#include "support/ProcessSupport.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

// SetUp and TearDown delete this whole tree under HKEY_CURRENT_USER, so whatever a test needs in
// it must be written again after the delete in SetUp and before the program starts.
const char kProductKey[] = "SOFTWARE\\Kestov\\Pellwick\\1.00";

// Creates the key when it is absent and opens it otherwise, so the calls in SetUp may come in any
// order after the tree has been deleted.
void SetProductString(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void SetProductNumber(const char* name, DWORD value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

using pwtest::ProgramRun;

std::string SetNzb()
{
    std::string nzb = "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      " <file subject=\"&quot;pwdl.bin&quot; yEnc (1/10)\"><groups><group>pellwick.download"
                      "</group></groups><segments>\n";
    for (int i = 1; i <= 10; ++i)
        nzb += "  <segment bytes=\"26000\" number=\"" + std::to_string(i) + "\">pwdl-" + std::to_string(i) +
               "@pellwick.test</segment>\n";
    return nzb + " </segments></file>\n</nzb>\n";
}

class UnattendedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests replace the user's stored settings as a whole, so their bodies run only where
        // PW_OWN_PREFIX says the prefix belongs to them.
        if (!std::getenv("PW_OWN_PREFIX")) GTEST_SKIP() << "runs in a prefix of its own (the _own test)";
        port = pwtest::InnPort("port");
        ASSERT_GT(port, 0);
        // The delete has to come before the values below: it drops leftovers of an earlier run,
        // and placed later it would drop the new values too.
        RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey);
        // Every data folder inside the test's own.
        for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                                 "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                                 "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir",
                                 "PicDir"})
            SetProductString(name, dir.Path());
        SetProductString("news_server", "127.0.0.1");
        // The port goes in as text, unlike the numeric options that follow, which are stored as
        // REG_DWORD.
        SetProductString("news_port", std::to_string(port));
        SetProductNumber("nUPOptions", 0x20);   // no web update check
        SetProductNumber("ShowTips", 0);
        SetProductNumber("ConfirmExit", 0);
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "set.nzb", SetNzb()));
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey); }
    pwtest::TempDir dir;
    int port = 0;
};

TEST_F(UnattendedRun, CloseSwitchWithAnNZBDownloadsDecodesAndEnds)
{
    ProgramRun run;
    ASSERT_TRUE(run.Start("-close \"" + (dir / "set.nzb") + "\"", dir.Path()));
    // The wait must come before the files are read, because only the program's end shows that
    // nothing is still being written. The limit is 600000 ms, ten minutes.
    EXPECT_EQ(run.Wait(600000), 0) << "pellwk.exe -close set.nzb did not end by itself";
    std::string made, original;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "pwdl.bin", made));
    ASSERT_TRUE(pwtest::ReadFileBytes(pwtest::BinaryDir() + "\\testdata\\downloadset\\pwdl.bin", original));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files into the test
    // output.
    EXPECT_TRUE(made == original);
}

TEST_F(UnattendedRun, WithoutCloseTheNZBSessionStaysOpen)
{
    ProgramRun run;
    ASSERT_TRUE(run.Start("\"" + (dir / "set.nzb") + "\"", dir.Path()));
    // The download finishes (the file is decoded) and the program is still there.
    std::string made;
    bool decoded = false;
    // At most 3000 rounds of 200 ms, which is again ten minutes. The wait on the process serves as
    // the pause and also notices an early end: the loop then breaks with decoded still false and
    // the assertion below fails.
    for (int i = 0; i < 3000 && !decoded; ++i) {
        if (WaitForSingleObject(run.pi.hProcess, 200) == WAIT_OBJECT_0)
            break;
        // A file that exists but is still empty does not count as decoded.
        decoded = pwtest::ReadFileBytes(dir / "pwdl.bin", made) && made.size() > 0;
    }
    ASSERT_TRUE(decoded);
    // A timeout is the wanted result here: the process handle stayed unsignalled for five more
    // seconds after the decode, so the program did not end by itself.
    EXPECT_EQ(WaitForSingleObject(run.pi.hProcess, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
    HWND main = FindWindowA("PellwickMainWindowClass", nullptr);
    ASSERT_NE(main, nullptr);
    // Posting returns at once, so it is the wait below that holds the test until the program has
    // gone.
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(120000), 0);
}

TEST_F(UnattendedRun, CloseSwitchWithARefusedLoginEnds)
{
    CGroupList list;
    list.Add(new CGroup("pellwick.test", 0, "", "", "", ""));
    // The list gets its own port and login, apart from the news_port that SetUp stored for the
    // other tests.
    list.m_port = static_cast<uint32_t>(pwtest::InnPort("auth_port"));
    list.m_user = "tester";
    list.m_password = "wrong password";
    ASSERT_TRUE(list.Save((dir / "auth.lst").c_str(), 0));
    ProgramRun run;
    ASSERT_TRUE(run.Start("-close \"" + (dir / "auth.lst") + "\"", dir.Path()));
    EXPECT_EQ(run.Wait(300000), 0) << "pellwk.exe -close auth.lst did not end by itself";
    std::string errors;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", errors));
    // An end alone would not prove the point, since a run can end for other reasons. The logged
    // failure shows that the login really was refused.
    EXPECT_NE(errors.find("**** Authorization Failure ****"), std::string::npos) << errors;
}

} // namespace
