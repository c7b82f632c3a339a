/*
 * Writes small group lists to a temporary folder, loads them into a MasterList and checks the
 * outcome. One test follows sorting, lookup and filtering on a single list, where each filter step
 * starts from the state the previous one left. The other covers files without names and a load
 * that fails.
 */
#include "headers/MasterList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// Copies the names into strings so that a comparison goes by text, not by pointer.
std::vector<std::string> Filtered(const MasterList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetFilteredCount(); ++i)
        out.push_back(list.GetFilteredName(i));
    return out;
}

TEST(MasterListTest, LoadSortFindFilter)
{
    pwtest::TempDir dir;
    std::string path = dir / "masterlist.txt";
    // Six lines give five names: the blank one is skipped, and the last counts without a line end.
    ASSERT_TRUE(pwtest::WriteFileBytes(path,
                                       "alt.test 0000012345 0000012300 y\r\n"
                                       "alt.other\r\n"
                                       "\r\n"
                                       "Alt.Binaries.Pictures 12 1 m\r\n"
                                       "comp.lang.c++ 5 1 y\r\n"
                                       "alt.binaries.music"));
    MasterList list;
    ASSERT_TRUE(list.Load(path.c_str()));
    ASSERT_EQ(5, list.GetCount());
    // The first two stand in swapped order: ignoring case, "music" sorts before "Pictures", so
    // sorted[0] is expected at index 1.
    const char* sorted[] = {"Alt.Binaries.Pictures", "alt.binaries.music", "alt.other", "alt.test",
                            "comp.lang.c++"};
    // Names equal ignoring case have no defined order; these differ.
    EXPECT_STREQ("alt.binaries.music", list.GetName(0));
    EXPECT_STREQ(sorted[0], list.GetName(1));
    for (int i = 2; i < 5; ++i)
        EXPECT_STREQ(sorted[i], list.GetName(i));
    EXPECT_TRUE(list.Contains("ALT.TEST"));
    EXPECT_TRUE(list.Contains("alt.binaries.pictures"));
    EXPECT_FALSE(list.Contains("alt.tes"));
    EXPECT_FALSE(list.Contains(nullptr));

    ASSERT_TRUE(list.Filter("binaries"));
    EXPECT_EQ((std::vector<std::string>{"alt.binaries.music", "Alt.Binaries.Pictures"}), Filtered(list));
    // A rejected pattern leaves the earlier two matches in place.
    EXPECT_FALSE(list.Filter("(alt"));
    EXPECT_EQ(2, list.GetFilteredCount());
    EXPECT_FALSE(list.Filter(nullptr));
    ASSERT_TRUE(list.Filter(""));
    EXPECT_EQ(5, list.GetFilteredCount());
    EXPECT_STREQ("alt.binaries.music", list.GetFilteredName(0));
    // Dots are literal here; as regular-expression wildcards they would also let "alt.test"
    // through.
    ASSERT_TRUE(list.Filter("alt.*.p*"));
    EXPECT_EQ((std::vector<std::string>{"Alt.Binaries.Pictures"}), Filtered(list));
}

TEST(MasterListTest, EmptyAndMissingFiles)
{
    pwtest::TempDir dir;
    std::string path = dir / "masterlist.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, "\r\n\r\n\r\n"));
    MasterList list;
    EXPECT_TRUE(list.Load(path.c_str()));
    EXPECT_EQ(0, list.GetCount());
    std::string other = dir / "other.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(other, "a.b\r\n"));
    ASSERT_TRUE(list.Load(other.c_str()));
    // Fills the filtered view, so the zero after the failed load shows that it was emptied too.
    ASSERT_TRUE(list.Filter(""));
    EXPECT_EQ(1, list.GetFilteredCount());
    EXPECT_FALSE(list.Load((dir / "missing.txt").c_str()));
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, list.GetFilteredCount());
    EXPECT_FALSE(list.Contains("a.b"));
}

} // namespace
