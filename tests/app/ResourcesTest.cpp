// Every id that resource.h names is a resource the program can load: icons, menu,
// accelerator tables, toolbar bitmaps and the commands' help texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/res/resource.h"
#include "support/TestSupport.h"

namespace {

// Reads the names and numbers of resource.h as text and checks that the running test executable
// carries the resources behind them. ReadDefines turns the header into a list; the first test
// walks it and lets the name's prefix decide how an id is loaded and what size it must have. The
// second test looks up chosen keys in the main accelerator table. A new define is picked up
// without a change here, apart from the totals.
struct Define {
    std::string name;
    int value;
};

std::vector<Define> ReadDefines()
{
    std::vector<Define> out;
    std::string text;
    pwtest::ReadFileBytes(pwtest::SourceDir() + "\\app\\res\\resource.h", text);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string hash, name, value;
        words >> hash >> name >> value;
        // Keeps lines such as "#define NAME 123". A define without a value, or with a character
        // other than a digit in it, such as 0x10, is passed over and so goes unchecked.
        if (hash != "#define" || value.empty() || value.find_first_not_of("0123456789") != std::string::npos) continue;
        out.push_back({name, std::stoi(value)});
    }
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

TEST(Resources, EveryIdOfResourceHLoads)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    std::vector<Define> defines = ReadDefines();
    // A header that could not be read ends the test here, as ReadDefines itself reports no
    // failure.
    ASSERT_GT(defines.size(), 90u);
    int icons = 0, bitmaps = 0, strings = 0;
    for (const Define& d : defines) {
        SCOPED_TRACE(d.name);
        LPCSTR id = MAKEINTRESOURCEA(d.value);
        if (StartsWith(d.name, "IDI_")) {
            EXPECT_NE(LoadImageA(self, id, IMAGE_ICON, 16, 16, 0), nullptr);
            EXPECT_NE(LoadImageA(self, id, IMAGE_ICON, 32, 32, 0), nullptr);
            ++icons;
        } else if (StartsWith(d.name, "IDB_")) {
            // Zero width and height without LR_DEFAULTSIZE load the bitmap at its stored size, so
            // the checks below measure the resource and not a scaled copy.
            HBITMAP b = static_cast<HBITMAP>(LoadImageA(self, id, IMAGE_BITMAP, 0, 0, 0));
            ASSERT_NE(b, nullptr);
            BITMAP info = {};
            GetObjectA(b, sizeof info, &info);
            // The session's tab and result images are small; the toolbar's large; the strips
            // hold eight small toolbar images and six picture-window images.
            bool small = StartsWith(d.name, "IDB_TAB_") || StartsWith(d.name, "IDB_RES_");
            bool strip = d.value == IDB_TB_SMALLSTRIP || d.value == IDB_VIEWERTOOLBAR;
            EXPECT_EQ(info.bmHeight, strip || small ? 16 : 32);
            // Eight images of 16 pixels make 128, six make 96.
            EXPECT_EQ(info.bmWidth, d.value == IDB_TB_SMALLSTRIP ? 128 : d.value == IDB_VIEWERTOOLBAR ? 96 : small ? 16 : 32);
            DeleteObject(b);
            ++bitmaps;
        } else if (d.name == "IDR_MAINMENU") {
            HMENU m = LoadMenuA(self, id);
            EXPECT_NE(m, nullptr);
            DestroyMenu(m);
        } else if (StartsWith(d.name, "IDR_")) {
            // IDR_MAINMENU is taken by the branch above, so any other IDR_ name has to be an
            // accelerator table.
            HACCEL a = LoadAcceleratorsA(self, id);
            ASSERT_NE(a, nullptr);
            EXPECT_GT(CopyAcceleratorTableA(a, nullptr, 0), 3);
        } else if (StartsWith(d.name, "IDM_") && d.name != "IDM_PLUGIN_FIRST" && d.name != "IDM_PLUGIN_LAST") {
            // Commands with a help text have it as a string of the same id.
            char text[256] = {};
            int n = LoadStringA(self, static_cast<UINT>(d.value), text, sizeof text);
            // A command without a text is no failure by itself; only the total after the loop is
            // checked.
            if (n > 0) ++strings;
        }
    }
    // These totals are exact: adding or removing an IDI_ or IDB_ define means changing them too.
    EXPECT_EQ(icons, 5);
    EXPECT_EQ(bitmaps, 24);
    EXPECT_GT(strings, 40);

    char text[256] = {};
    ASSERT_GT(LoadStringA(self, IDM_EXIT, text, sizeof text), 0);
    EXPECT_STREQ(text, "Disconnect and Exit Pellwick");
    ASSERT_GT(LoadStringA(self, IDM_TB_ABOUT, text, sizeof text), 0);
    EXPECT_STREQ(text, "Pellwick Version");
}

TEST(Resources, MainAcceleratorTable)
{
    HACCEL a = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINACCEL));
    ASSERT_NE(a, nullptr);
    ACCEL keys[64] = {};
    int n = CopyAcceleratorTableA(a, keys, 64);
    EXPECT_EQ(n, 29);
    // Compares flags exactly, apart from FNOINVERT, and adds FVIRTKEY itself: FALT matches an
    // entry with FALT | FVIRTKEY but not one that also has FSHIFT.
    auto has = [&](BYTE flags, WORD key, WORD cmd) {
        for (int i = 0; i < n; ++i)
            if ((keys[i].fVirt & ~FNOINVERT) == (flags | FVIRTKEY) && keys[i].key == key && keys[i].cmd == cmd)
                return true;
        return false;
    };
    EXPECT_TRUE(has(FALT, 'X', IDM_EXIT));
    EXPECT_TRUE(has(0, VK_ESCAPE, IDM_STOP));
    EXPECT_TRUE(has(FCONTROL | FSHIFT, 'D', IDM_SESSION_DOWNLOADALL));
    EXPECT_TRUE(has(FALT | FSHIFT, 'S', IDM_SESSION_RESEARCH));
    EXPECT_TRUE(has(0, VK_F5, IDM_SESSION_REFRESH));
    HACCEL viewer = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_VIEWERACCEL));
    EXPECT_EQ(CopyAcceleratorTableA(viewer, nullptr, 0), 4);
}
