// The group list editor's rules without a window: the four moves over a selection, the
// duplicate removal that keeps the current group, the anchors of a resize, and the
// newsgroup properties' next-article rule.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/lists/CGLGroups.h"
#include "dialogs/lists/ControlPos32List.h"
#include "dialogs/lists/GroupProperties.h"
#include "dialogs/res/ListDialogIds.h"
#include "headers/GroupList.h"

namespace {

void Fill(CGroupList& list, const std::string& names)
{
    for (char c : names)
        list.Add(new CGroup(std::string(1, c).c_str(), ArticleNumber(1), "", "", "", ""));
}

std::string Names(const CGroupList& list)
{
    std::string out;
    for (CGroup* g = list.GetHead(); g; g = g->m_next)
        out += g->GetName();
    return out;
}

std::string Selected(const CGroupList& list, const std::vector<char>& sel)
{
    std::string out;
    for (size_t i = 0; i < sel.size(); ++i)
        if (sel[i])
            out += list.GetAt(static_cast<int>(i))->GetName();
    return out;
}

struct MoveCase {
    const char* what;
    int command;
    std::vector<char> selected;
    const char* order;
    const char* selectedAfter;
};

TEST(GroupListRules, MovesKeepTheSelectedGroupsInOrder)
{
    const MoveCase cases[] = {
        // Rows 1 and 3 to the top: both end there, the first still above the other.
        {"top 1,3", IDM_GLE_MOVE_TOP, {0, 1, 0, 1, 0}, "BDACE", "BD"},
        // A selected row already at the top stays, the others follow it in order.
        {"top 0,2,4", IDM_GLE_MOVE_TOP, {1, 0, 1, 0, 1}, "ACEBD", "ACE"},
        {"top 0,1", IDM_GLE_MOVE_TOP, {1, 1, 0, 0, 0}, "ABCDE", "AB"},
        {"bottom 0,2", IDM_GLE_MOVE_BOTTOM, {1, 0, 1, 0, 0}, "BDEAC", "AC"},
        // The first row cannot move up; the other selected row still does.
        {"up 0,3", IDM_GLE_MOVE_UP, {1, 0, 0, 1, 0}, "ABDCE", "AD"},
        {"down 1,4", IDM_GLE_MOVE_DOWN, {0, 1, 0, 0, 1}, "ACBDE", "BE"},
    };
    for (const MoveCase& c : cases) {
        CGroupList list;
        Fill(list, "ABCDE");
        std::vector<char> sel = c.selected;
        CGLGroups::MoveSelected(list, sel, c.command);
        EXPECT_EQ(Names(list), c.order) << c.what;
        EXPECT_EQ(Selected(list, sel), c.selectedAfter) << c.what;
    }
}

TEST(GroupListRules, DuplicateRemovalKeepsTheCurrentGroup)
{
    CGroupList list;
    Fill(list, "ABA");
    CGroup* second = list.GetAt(2);
    second->m_nextArticle = 77;
    ASSERT_TRUE(list.SetCurrentGroup(second));
    list.GetSortedGroupArray();
    // The current group is the one kept, where it stood.
    EXPECT_EQ(Names(list), "BA");
    CGroup* a = list.Find("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_nextArticle.Value(), 77u);
    EXPECT_EQ(list.GetCurrentGroup(), a);
}

TEST(GroupListRules, AnchorsAfterAResize)
{
    const RECT r = {10, 20, 110, 70};
    struct Case {
        unsigned anchors;
        RECT expected;
    } cases[] = {
        {0, {10, 20, 110, 70}},
        {ControlPos32List::kStretchRight, {10, 20, 140, 70}},
        {ControlPos32List::kStretchDown, {10, 20, 110, 85}},
        {ControlPos32List::kStretchRight | ControlPos32List::kStretchDown, {10, 20, 140, 85}},
        {ControlPos32List::kMoveRight, {40, 20, 140, 70}},
        {ControlPos32List::kMoveDown, {10, 35, 110, 85}},
    };
    for (const Case& c : cases) {
        RECT got = ControlPos32List::Place(r, c.anchors, 30, 15);
        EXPECT_EQ(got.left, c.expected.left) << c.anchors;
        EXPECT_EQ(got.top, c.expected.top) << c.anchors;
        EXPECT_EQ(got.right, c.expected.right) << c.anchors;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.anchors;
    }
}

TEST(GroupListRules, NextArticleRule)
{
    struct Case {
        const char* text;
        uint64_t next, loaded, seen;
        bool accepted;
    } cases[] = {
        {"1000", 1000, 1000, 999, true},
        {"12abc", 12, 12, 11, true},
        {"abc", 0, 0, ~uint64_t(0), true},
        {"", 0, 0, ~uint64_t(0), true},
        // The number the group has: nothing changes, not even the two derived numbers.
        {"500", 500, 321, 654, true},
        // Past the highest article number: refused, the group stays (it wrapped to 0 once).
        {"18446744073709551616", 500, 321, 654, false},
        {"99999999999999999999999", 500, 321, 654, false},
        {"18446744073709551615", 500, 321, 654, false},   // all ones means "no number"
        {"18446744073709551614", 18446744073709551614ull, 18446744073709551614ull, 18446744073709551613ull, true},
    };
    for (const Case& c : cases) {
        CGroup g("alt.test", ArticleNumber(500), "", "", "", "");
        g.m_highestScanned = 321;
        g.m_highestDownloaded = 654;
        EXPECT_EQ(CGRED::ApplyNextArticle(g, c.text), c.accepted) << c.text;
        EXPECT_EQ(g.m_nextArticle.Value(), c.next) << c.text;
        EXPECT_EQ(g.m_highestScanned.Value(), c.loaded) << c.text;
        EXPECT_EQ(g.m_highestDownloaded.Value(), c.seen) << c.text;
    }
}

} // namespace
