// The picture viewer's plain rules: picture types, the fit rule, the history arithmetic,
// the title, the poster tooltip and the twit rule made from a poster.
#include <gtest/gtest.h>

#include <string>

#include "app/viewers/ComboHistory.h"
#include "app/viewers/Viewer.h"

namespace {

Settings Entry(int n)
{
    Settings s;
    s.Set("filename", "C:\\pics\\" + std::to_string(n) + ".jpg");
    s.Set("from", "poster" + std::to_string(n));
    return s;
}

std::string NameAt(const CComboHistory& h, int index)
{
    std::string value;
    h.GetAt(index).Find("filename", value);
    return value;
}

TEST(ViewerRulesTest, PictureTypes)
{
    const struct {
        const char* path;
        bool picture;
    } cases[] = {
        {"C:\\a\\b.JPG", true},      {"b.jpg.txt", false},   {"x.png", true},    {"x.Jpeg", true},
        {"x.jpe", true},             {"x.jfif", true},       {"x.tif", true},    {"x.TIFF", true},
        {"x.gif", true},             {"x.bmp", true},        {"x.dib", true},    {"x.jpgx", false},
        {"x", false},                {"C:\\a.jpg\\b", false}, {"", false},       {".png", true},
    };
    for (const auto& c : cases) EXPECT_EQ(CViewer::IsPicture(c.path), c.picture) << c.path;
    EXPECT_FALSE(CViewer::IsPicture(nullptr));
}

TEST(ViewerRulesTest, FitRule)
{
    const struct {
        int W, H, w, h;
        int left, top, width, height;
    } cases[] = {
        {800, 600, 400, 100, 0, 200, 800, 200},     // wide: fitted to the width, 200 below the top
        {800, 600, 100, 400, 325, 0, 150, 600},     // tall: fitted to the height, 325 from the left
        {100, 50, 200, 110, 5, 0, 90, 50},          // would overflow by the excess rule: fits whole
        {100, 100, 10, 10, 0, 0, 100, 100},         // small pictures are enlarged
        {640, 480, 640, 480, 0, 0, 640, 480},
        {0, 0, 100, 100, 0, 0, 0, 0},               // no area
        {100, 100, 0, 10, 0, 0, 0, 0},              // no picture
        {30000, 20000, 60000, 4, 0, 9999, 30000, 2}, // large values do not overflow
    };
    for (const auto& c : cases) {
        PictureRect r = FitPicture(0, 0, c.W, c.H, c.w, c.h);
        EXPECT_EQ(r.left, c.left) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.top) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.width) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.height) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_LE(r.width, c.W);
        EXPECT_LE(r.height, c.H);
    }
    // The area's own offset (below the toolbar) is added.
    PictureRect r = FitPicture(0, 26, 800, 600, 400, 100);
    EXPECT_EQ(r.top, 226);
}

TEST(ViewerRulesTest, AddAtNewestAndWhileBrowsing)
{
    CComboHistory h;
    EXPECT_EQ(h.GetCurrent(), -1);
    EXPECT_TRUE(h.Add(Entry(0)));
    EXPECT_EQ(h.GetCurrent(), 0);
    EXPECT_TRUE(h.Add(Entry(1)));
    EXPECT_EQ(h.GetCurrent(), 1);
    EXPECT_TRUE(h.MovePrev());
    EXPECT_FALSE(h.MovePrev());   // oldest
    EXPECT_FALSE(h.Add(Entry(2))); // browsing: stays on the older one
    EXPECT_EQ(h.GetCurrent(), 0);
    EXPECT_EQ(h.GetCount(), 3);
    EXPECT_TRUE(h.MoveLast());
    EXPECT_EQ(h.GetCurrent(), 2);
    EXPECT_FALSE(h.MoveNext());
    std::string v;
    EXPECT_TRUE(h.GetCurrentValue("from", v));
    EXPECT_EQ(v, "poster2");
    EXPECT_TRUE(h.GetCurrentValue("absent", v));
    EXPECT_EQ(v, "");
}

TEST(ViewerRulesTest, AddAtTheLimit)
{
    const struct {
        int browseTo;   // position before the 1001st add (-1: the newest)
        bool moved;
        int after;
    } cases[] = {{-1, true, 500}, {0, false, 0}, {499, false, 0}, {500, false, 0}, {750, false, 250}, {998, false, 498}};
    for (const auto& c : cases) {
        CComboHistory h;
        for (int i = 0; i < 1000; ++i) h.Add(Entry(i));
        ASSERT_EQ(h.GetCount(), 1000);
        if (c.browseTo >= 0)
            while (h.GetCurrent() > c.browseTo) h.MovePrev();
        EXPECT_EQ(h.Add(Entry(1000)), c.moved) << c.browseTo;
        EXPECT_EQ(h.GetCount(), 501);
        EXPECT_EQ(h.GetCurrent(), c.after) << c.browseTo;
        EXPECT_EQ(NameAt(h, 0), "C:\\pics\\500.jpg");
        EXPECT_EQ(NameAt(h, 500), "C:\\pics\\1000.jpg");
    }
}

TEST(ViewerRulesTest, RemoveAndArrayOperations)
{
    CComboHistory h;
    EXPECT_FALSE(h.RemoveCurrent());
    for (int i = 0; i < 3; ++i) h.Add(Entry(i));
    EXPECT_TRUE(h.RemoveCurrent());   // the last: position moves to the new last
    EXPECT_EQ(h.GetCurrent(), 1);
    h.MovePrev();
    EXPECT_TRUE(h.RemoveCurrent());   // the first: the later one moves up
    EXPECT_EQ(h.GetCurrent(), 0);
    EXPECT_EQ(NameAt(h, 0), "C:\\pics\\1.jpg");
    EXPECT_TRUE(h.RemoveCurrent());
    EXPECT_EQ(h.GetCurrent(), -1);
    std::string v = "x";
    EXPECT_FALSE(h.GetCurrentValue("filename", v));
    EXPECT_EQ(v, "");

    EXPECT_EQ(NameAt(h, 5), "");       // out of range: an empty entry
    EXPECT_TRUE(h.SetAt(3, Entry(7))); // grows the array
    EXPECT_EQ(h.GetCount(), 4);
    EXPECT_EQ(NameAt(h, 3), "C:\\pics\\7.jpg");
    EXPECT_EQ(h.Append(Entry(8)), 4);
    std::string removed;
    h.RemoveAt(3).Find("filename", removed);
    EXPECT_EQ(removed, "C:\\pics\\7.jpg");
    EXPECT_FALSE(h.DropFirst(4));
    EXPECT_TRUE(h.DropFirst(2));
    EXPECT_EQ(h.GetCount(), 2);
    EXPECT_EQ(NameAt(h, 1), "C:\\pics\\8.jpg");
}

TEST(ViewerRulesTest, TitleAndTooltip)
{
    EXPECT_EQ(PictureTitle("C:\\Attachments\\cat.png"), "cat.png - ZO Reriro");
    EXPECT_EQ(PictureTitle(""), "ZO Reriro");
    EXPECT_EQ(PosterTooltip("a@b.c"), "Add \"a@b.c\" to twit file.");
    std::string p31(31, 'x'), p32(32, 'x');
    EXPECT_EQ(PosterTooltip(p31), "Add \"" + p31 + "\" to twit file.");
    EXPECT_EQ(PosterTooltip(p32), "Add poster to twit file.");
}

TEST(ViewerRulesTest, TwitRuleFromPoster)
{
    const struct {
        const char* poster;
        const char* rule;
    } cases[] = {
        {"a@b.c", "\"a@b.c\""},
        {"\"Name\" <addr@host>", "\"Name <addr@host>\""},
        {"\"\"", ""},
        {"\" \"", ""},
        {"", ""},
        // A line break (a decoded header can hold one) would split the rule in twits.txt,
        // which keeps each rule to one line: the saved rule would lose its closing quote.
        {"Name\r\n<a@b.c>", "\"Name  <a@b.c>\""},
        {"a\nb", "\"a b\""},
        {"\r\n", ""},
        {"\" \"\n\t", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PosterTwitRule(c.poster), c.rule) << c.poster;
}

} // namespace
