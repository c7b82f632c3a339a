// The texts a search session shows, and the small rules behind its clicks and menus,
// without a window.
#include <gtest/gtest.h>

#include <string>

#include "app/SessionFormats.h"
#include "support/PlainServerList.h"

// Pins the exact strings and numbers that the session's formatting and click helpers return for
// fixed inputs. Each test calls the helpers directly with literal values, so no state passes
// between tests and their order does not matter. The expected texts include spacing, separators
// and line ends, so a change of wording or rounding fails here.
TEST(SessionFormats, KBColumn)
{
    // From 1024 bytes up the KB are cut to a whole number (1536 gives 1); below that one decimal
    // is rounded, so 1023 gives 1.0. A negative size gives an empty cell, and the last case needs
    // more than 32 bits.
    struct { int64_t bytes; const char* text; } cases[] = {
        {1536, "1"}, {512, "0.5"}, {-1, ""}, {0, "0.0"}, {1023, "1.0"}, {1024, "1"}, {5000000000LL, "4882812"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatKBColumn(c.bytes), c.text) << c.bytes;
}

TEST(SessionFormats, QueueStatusSizeAndTimeLeft)
{
    // 1500000000 bytes at 1000000 a second take 1500 seconds, hence 25:00. A false flag or a zero
    // rate drops both size and time; an empty queue gives no text.
    EXPECT_EQ(FormatQueueStatus(3, true, 1000000, 1500000000), ", 3 Queued: 1.50GB 25:00");
    EXPECT_EQ(FormatQueueStatus(3, false, 1000000, 1500000000), ", 3 Queued");
    EXPECT_EQ(FormatQueueStatus(3, true, 0, 1500000000), ", 3 Queued");
    EXPECT_EQ(FormatQueueStatus(0, true, 1000000, 1500000000), "");
    EXPECT_EQ(FormatQueueSize(2500000.0), "2.50MB");
    EXPECT_EQ(FormatQueueSize(2048.0), "2KB");
    EXPECT_EQ(FormatQueueSize(300.0), "300.000000 bytes");
    EXPECT_EQ(FormatTimeLeft(59), "0:59");
    EXPECT_EQ(FormatTimeLeft(3600 * 2 + 61), "2:01:01");
}

TEST(SessionFormats, SelectionInWholeUnits)
{
    // Units are cut, not rounded, before the two decimals are printed: 2999999 still reads 2.00MB.
    EXPECT_EQ(FormatSelectionInfo(1500000000), " 1.00GB selected");
    EXPECT_EQ(FormatSelectionInfo(300), " 300.000000 bytes selected");
    EXPECT_EQ(FormatSelectionInfo(2999999), " 2.00MB selected");
    EXPECT_EQ(FormatSelectionInfo(0), "");
}

TEST(SessionFormats, DownloadAllPartsItem)
{
    EXPECT_EQ(DownloadAllPartsText(12, "f.rar"), "Download All 12 Parts Of f.rar");
    EXPECT_EQ(DownloadAllPartsText(1, "f.rar"), "Download All Parts Of f.rar");
    // 260 characters is the longest name shown; one more drops both the count and the name.
    EXPECT_EQ(DownloadAllPartsText(3, std::string(261, 'a').c_str()), "Download All Parts Of");
    EXPECT_EQ(DownloadAllPartsText(3, std::string(260, 'a').c_str()), "Download All 3 Parts Of " + std::string(260, 'a'));
}

TEST(SessionFormats, HeaderClicksToggle)
{
    EXPECT_EQ(SortAfterHeaderClick(2, 0), 8);
    EXPECT_EQ(SortAfterHeaderClick(2, 8), 9);
    EXPECT_EQ(SortAfterHeaderClick(2, 9), 8);
    // Column 0 starts at the higher number, 7, and then toggles to 6, while column 2 starts at 8.
    EXPECT_EQ(SortAfterHeaderClick(0, 8), 7);
    EXPECT_EQ(SortAfterHeaderClick(0, 7), 6);
    EXPECT_EQ(SortAfterHeaderClick(1, 0), 13);
    EXPECT_EQ(SortAfterHeaderClick(3, 16), 17);
    EXPECT_EQ(SortAfterHeaderClick(4, 0), 14);
    // Column 5 leaves the current order as it was.
    EXPECT_EQ(SortAfterHeaderClick(5, 4), 4);
}

TEST(SessionFormats, MenuMarks)
{
    // A listed order marks 350 plus its number; the unlisted ones below fall back to 350.
    EXPECT_EQ(SortMenuMarkedCommand(8), 358u);
    for (int unlisted : {1, 12, 13, 16, 17, 40, -1})
        EXPECT_EQ(SortMenuMarkedCommand(unlisted), 350u) << unlisted;
    EXPECT_EQ(RememberMenuMarkedCommand(0), 400u);
    EXPECT_EQ(RememberMenuMarkedCommand(1), 401u);
    // The setting is not an offset: 3 marks the third command, and 2 falls back to the first.
    EXPECT_EQ(RememberMenuMarkedCommand(3), 402u);
    EXPECT_EQ(RememberMenuMarkedCommand(2), 400u);
}

TEST(SessionFormats, CopiedRows)
{
    EXPECT_EQ(CopiedRow(0, 1536, "s (1/2)", "p", "d"), "0\t1KB\ts (1/2)\tp\td\r\n");
    EXPECT_EQ(CopiedRow(2, 512, "s", "p", "d"), "2\t0.5KB\ts\tp\td\r\n");
    // An unknown size leaves out the KB suffix too, but its tab stays so the columns line up.
    EXPECT_EQ(CopiedRow(1, -1, "s", "p", "d"), "1\t\ts\tp\td\r\n");
    EXPECT_EQ(ResultImage(true, false), 0);
    EXPECT_EQ(ResultImage(false, true), 2);
    EXPECT_EQ(ResultImage(false, false), 1);
}

TEST(SessionFormats, SessionFiles)
{
    EXPECT_EQ(ClassifySessionFile("a.NZB"), SessionFileKind::NZB);
    EXPECT_EQ(ClassifySessionFile("films.PwQ"), SessionFileKind::QueueFile);
    EXPECT_EQ(ClassifySessionFile("films.lst"), SessionFileKind::GroupList);
    // Without a dot the name has no extension, so it counts as a group list.
    EXPECT_EQ(ClassifySessionFile("nzb"), SessionFileKind::GroupList);
    EXPECT_EQ(QueueFileListName("films.pwq"), "films.lst");
    EXPECT_EQ(QueueFileListName("C:\\queues\\films.pwq"), "films.lst");
    // The first checked box wins, in the order 3, 2, 1.
    EXPECT_EQ(RefreshModeFromChecks(true, true, true), 3);
    EXPECT_EQ(RefreshModeFromChecks(false, true, true), 2);
    EXPECT_EQ(RefreshModeFromChecks(false, false, true), 1);
    EXPECT_EQ(RefreshModeFromChecks(false, false, false), 0);
    EXPECT_EQ(NewsgroupInfoAddress("http://x", "alt.a b"), "http://x/newsgroups/nginfo.php?name=alt.a+b");
}
