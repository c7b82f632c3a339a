// The plain rules of start-up and the main window: common-controls version, stored
// window placement, window size, trailing separators, the old log folder defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "app/WindowPlacement.h"

TEST(StartUpRules, Comctl32Versions)
{
    struct {
        unsigned major, minor;
        bool old;
    } cases[] = {{4, 71, true}, {4, 72, false}, {4, 0, true}, {5, 0, false}, {5, 82, false},
                 {6, 0, false},  {3, 99, true}, {0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(IsComctl32VersionOld(c.major, c.minor), c.old);
    }
    // The library this program runs with is new enough.
    EXPECT_FALSE(IsComctl32Old());
}

TEST(StartUpRules, StoredPlacementValidity)
{
    const RECT work = {0, 0, 1280, 984};
    struct {
        RECT stored;
        bool valid;
    } cases[] = {
        {{100, 100, 850, 700}, true},
        {{0, 0, 0, 0}, false},          // never stored
        {{100, 100, 0, 700}, false},    // right 0
        {{100, 100, 850, 0}, false},    // bottom 0
        {{850, 100, 100, 700}, false},  // right left of left
        {{100, 700, 850, 100}, false},  // bottom above top
        {{100, 100, 100, 700}, false},  // no width
        {{2000, 100, 2700, 700}, false}, // wholly right of the work area
        {{-900, 100, -100, 700}, false}, // wholly left of it
        {{100, -900, 850, -100}, false}, // wholly above it
        {{100, 1100, 850, 1700}, false}, // wholly below it
        {{-300, -200, 400, 300}, true},  // partly off screen still overlaps
        {{1280, 100, 1900, 700}, true},  // touching the right edge counts
        // Registry values from outside: a width or height past the coordinate range.
        {{-2147483647 - 1, 100, 2147483647, 700}, false},
        {{100, -2147483647 - 1, 850, 2147483647}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.left) + "," + std::to_string(c.stored.top) + "," +
                     std::to_string(c.stored.right) + "," + std::to_string(c.stored.bottom));
        EXPECT_EQ(IsStoredPlacementValid(c.stored, work), c.valid);
    }
}

TEST(StartUpRules, MainWindowSizeFollowsTheDisplayLines)
{
    EXPECT_EQ(MainWindowSizeFor(600).cx, 750);
    EXPECT_EQ(MainWindowSizeFor(600).cy, 600);
    EXPECT_EQ(MainWindowSizeFor(1024).cy, 600);
    EXPECT_EQ(MainWindowSizeFor(599).cx, 635);
    EXPECT_EQ(MainWindowSizeFor(480).cy, 480);
}

TEST(StartUpRules, StripTrailingSlashes)
{
    const char* cases[][2] = {{"C:\\Program Files\\Pellwick\\", "C:\\Program Files\\Pellwick"},
                              {"C:\\x\\/\\//", "C:\\x"},
                              {"C:\\x", "C:\\x"},
                              {"\\\\", ""},
                              {"", ""}};
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c[0]);
        StripTrailingSlashes(buffer);
        EXPECT_STREQ(buffer, c[1]);
        std::string s = c[0];
        StripTrailingSlashes(s);
        EXPECT_EQ(s, c[1]);
    }
    StripTrailingSlashes(static_cast<char*>(nullptr));
}

TEST(StartUpRules, OldLogFolderDefaultsBecomeThePerUserFolder)
{
    const char* cases[][2] = {{"$(ExePath)Pellwick", "$(MyDocuments)Pellwick\\Logs"},
                              {"$(exepath)PELLWICK", "$(MyDocuments)Pellwick\\Logs"},
                              {"$(ExePath)", "$(MyDocuments)Pellwick\\Logs"},
                              {"$(exepath)", "$(exepath)"},
                              {"D:\\Logs", "D:\\Logs"},
                              {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(SettleLogFolderValue(c[0]), c[1]) << c[0];
}
