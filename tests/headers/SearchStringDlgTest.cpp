// The dialog side of search expressions against a real edit control (under the test
// display), with the message box replaced by a recording hook.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/MessageBoxRecorder.h"
#include "headers/SearchString.h"

namespace {

// A plain window stands in for the dialog, since the dialog item calls only need a parent with a
// child of the given id.
class SearchStringDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dialog = CreateWindowExA(0, "STATIC", "search", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100,
                                   nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, m_dialog);
        HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 5, 5, 280,
                                    24, m_dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)),
                                    GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, edit);
    }
    void TearDown() override
    {
        // Destroying the parent destroys the edit control with it.
        DestroyWindow(m_dialog);
    }
    void SetControl(const char* text) { SetDlgItemTextA(m_dialog, kId, text); }

    static const int kId = 100;
    HWND m_dialog = nullptr;
    // Answers each box with Cancel until a test sets another answer, so no real box waits for a
    // click.
    pwtest::MessageBoxRecorder m_boxes{IDCANCEL};
};

TEST_F(SearchStringDlgTest, GoodAndEmptyTextsShowNothing)
{
    for (const char* text : {"", "cat & (dog | bird)"}) {
        SetControl(text);
        // A stale error code, so that the 0 below proves the check clears it. The 1 returned for
        // good text equals IDOK.
        SetSearchErrorCode(3);
        EXPECT_EQ(1, CheckSearchDlgItem(m_dialog, kId, nullptr)) << text;
        EXPECT_EQ(0u, m_boxes.Count());
        EXPECT_EQ(0, GetSearchErrorCode());
    }
}

TEST_F(SearchStringDlgTest, ErrorShowsWarningAndReturnsTheButton)
{
    SetControl("cat & (dog");
    // No caption is given here, so the box must show the default one.
    EXPECT_EQ(IDCANCEL, CheckSearchDlgItem(m_dialog, kId, nullptr));
    ASSERT_EQ(1u, m_boxes.Count());
    pwtest::RecordedBox box = m_boxes.Boxes()[0];
    EXPECT_EQ(m_dialog, box.owner);
    EXPECT_EQ("Opening '(' found without a closing ')'", box.text);
    EXPECT_EQ("Search/Filter Error", box.caption);
    EXPECT_EQ(UINT(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2), box.type);
    EXPECT_EQ(4, GetSearchErrorCode());
    // The text is 10 characters long: the missing parenthesis is noticed only at its end.
    EXPECT_EQ(10, GetSearchErrorPosition());

    SetControl("AND cat");
    m_boxes.SetAnswer(IDOK);
    EXPECT_EQ(IDOK, CheckSearchDlgItem(m_dialog, kId, "Filter"));
    // The recorder keeps the first box, so the new one is at index 1.
    ASSERT_EQ(2u, m_boxes.Count());
    EXPECT_EQ("Filter", m_boxes.Boxes()[1].caption);
    EXPECT_EQ("Missing text before AND", m_boxes.Boxes()[1].text);
    // The position lies just behind the three letters of AND.
    EXPECT_EQ(3, GetSearchErrorPosition());
}

TEST_F(SearchStringDlgTest, ControlTextRoundTrip)
{
    SetControl("jpg & !sample");
    SearchString s;
    ASSERT_TRUE(s.SetFromDlgItem(m_dialog, kId));
    EXPECT_STREQ("jpg & !sample", s.GetText());
    // Matching ignores case, and the second term holds because "sample" is absent.
    EXPECT_TRUE(s.Match("pic.JPG"));
    SearchString other("(a | b)");
    EXPECT_TRUE(other.ToDlgItem(m_dialog, kId));
    char buf[64];
    GetDlgItemTextA(m_dialog, kId, buf, sizeof(buf));
    EXPECT_STREQ("(a | b)", buf);
    SetControl("");
    ASSERT_TRUE(s.SetFromDlgItem(m_dialog, kId));
    EXPECT_STREQ("", s.GetText());
    // An empty expression is valid but matches nothing, and the earlier terms must be gone.
    EXPECT_FALSE(s.Match("anything"));
}

} // namespace
