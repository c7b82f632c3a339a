// The settings glue of the meters, the bandwidth limit and "bytes.txt".
#include <gtest/gtest.h>

#include "connections/BandwidthLimit.h"
#include "connections/ByteTotals.h"
#include "connections/SpeedMeter.h"
#include "connections/TransferSettings.h"
#include "foundation/settings/Config.h"
#include "support/TestSupport.h"

TEST(TransferSettings, BandwidthLimitAndSpeedUnit)
{
    SetThrottleOption(1);
    SetThrottleValue(120);
    // The stored options reach the limiter's globals through this call, so it is repeated after
    // the option changes below.
    ApplyBandwidthSettings();
    EXPECT_TRUE(g_BandwidthLimitOn);
    EXPECT_EQ(GetBandwidthLimit(), 120u);
    SetThrottleOption(0);
    ApplyBandwidthSettings();
    EXPECT_FALSE(g_ThrottleOn);

    g_SpeedMeter.Clear();
    g_SpeedMeter.AddSample(6 * 6250);
    // The unit setting is read when the text is made; no apply step is needed between changing it
    // and asking again.
    SetSpeedInK(1);
    EXPECT_EQ(GetTotalSpeedText(), "6KBps");
    SetSpeedInK(0);
    EXPECT_EQ(GetTotalSpeedText(), "50Kbps");
    g_SpeedMeter.Clear();
}


TEST(TransferSettings, LogFolderAndReset)
{
    pwtest::TempDir dir;
    std::string logs = dir / "Logs\\Sub";
    SetLogFolderSetting(logs.c_str());
    EXPECT_EQ(GetTotalsFolder(), logs);
    g_ByteTotals = {{"news.example", 77}};
    ASSERT_TRUE(SaveTotals());   // the folder chain is made
    // Emptied so that the 77 can only come back from the file. If loading failed, the subscript
    // below would insert a 0 and the comparison would fail.
    g_ByteTotals.clear();
    LoadTotals();
    EXPECT_EQ(g_ByteTotals["news.example"], 77);

    SetByteLogOption(1);
    EXPECT_TRUE(ResetTotals());
    EXPECT_TRUE(g_ByteTotals.empty());
    // Starts non-empty so that the final comparison proves the file was read and is empty.
    std::string bytes = "x";
    ASSERT_TRUE(pwtest::ReadFileBytes(logs + "\\bytes.txt", bytes));
    EXPECT_EQ(bytes, "");

    // Without a log folder the installation folder is used.
    SetLogFolderSetting("");
    SetInstallPath(dir.Path().c_str());
    EXPECT_EQ(GetTotalsFolder(), dir.Path());
    // With both the log folder and the installation path empty there is nowhere to write, so
    // saving must report failure.
    SetInstallPath("");
    EXPECT_FALSE(SaveTotals());
    SetByteLogOption(0);
}
