// The picture window, driven as a user would: pictures shown by the viewer, the keys of
// the viewer's accelerator table through the program's message loop, the toolbar commands,
// sleep and wake, the wallpaper and the twit list; screenshots of a tall and a wide picture.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/StartUp.h"
#include "app/res/resource.h"
#include "app/viewers/PictureWnd.h"
#include "app/viewers/Viewer.h"
#include "app/viewers/ViewerLinks.h"
#include "foundation/settings/Config.h"
#include "headers/SearchStringList.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/Screenshot.h"

namespace {

// Shows copies of made pictures through g_Viewer, then drives the window with keys, commands and
// notifications and checks the history, the files, the pixels and the settings. Key sends a
// keystroke through the program's message handling, accelerator table included, while Command
// sends the command straight to the window. The viewer, the accelerator handle, the twit list and
// this beep count are globals that outlive a test, so SetUp, TearDown and some tests put them into
// a known state.
int g_beeps = 0;
void CountBeep() { ++g_beeps; }

std::string PictureSource(const char* name)
{
    return pwtest::BinaryDir() + "\\testdata\\pictures\\" + name;
}

// A failed query counts as absent whatever the cause, and a folder counts as existing.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Title(HWND w)
{
    // The zero fill leaves an empty string if the call fails; a title longer than 259 characters
    // is cut.
    char text[260] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// The members are built before SetUp and destroyed after TearDown, so the windows close while the
// test's settings key and folder still exist.
class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the toolbar and tooltip classes; without them the window's toolbar could not
        // be created.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        // The table comes from the running executable, so the test program must have the viewer's
        // resources linked in.
        g_hViewerAccel = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_VIEWERACCEL));
        SetPicWndX(40);
        SetPicWndY(40);
        SetPicWndW(480);
        SetPicWndH(360);
        SetSoundOption(1);
        g_beeps = 0;
        // The beep goes through a function pointer, so a test can count it instead of hearing it.
        CPictureWnd::s_beep = CountBeep;
    }
    void TearDown() override
    {
        // The windows go first, then their remaining messages are handled, and the accelerator
        // handle is cleared last, when no key is left to translate.
        CloseAllPictureWindows();
        pwtest::PumpFor(50);
        g_hViewerAccel = nullptr;
    }
    // A copy of a made picture in the test's folder (Delete destroys it).
    std::string Copy(const char* name, const std::string& as = std::string())
    {
        std::string to = dir / (as.empty() ? std::string(name) : as);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. FALSE lets the
        // copy replace an earlier one of the same name.
        EXPECT_TRUE(CopyFileA(PictureSource(name).c_str(), to.c_str(), FALSE)) << PictureSource(name);
        return to;
    }
    // Asked for afresh at each use, since a test may destroy the window and have ShowFile make
    // another.
    CPictureWnd* Window() { return g_Viewer.GetPictureWnd(); }
    std::string Current() { return Window()->CurrentValue("filename"); }
    void Key(WPARAM vk)
    {
        HWND w = g_Viewer.GetWindow();
        // Without a window manager the X focus may come and go: make the window active
        // after the events have been handled.
        SetForegroundWindow(w);
        pwtest::PumpFor(30);
        SetActiveWindow(w);
        // A failure here leaves Key but not the test, which then goes on without the key having
        // been sent.
        ASSERT_EQ(GetActiveWindow(), w);
        MSG msg = {w, WM_KEYDOWN, vk, 1, static_cast<DWORD>(GetMessageTime()), {0, 0}};
        // Sending WM_KEYDOWN straight to the window would pass by the accelerator table, and the
        // key would not become a viewer command.
        TranslateAndDispatch(&msg);
        pwtest::PumpFor(30);
    }
    // SendMessage returns when the command has been handled, so its effects can be checked at once
    // without pumping.
    void Command(UINT id) { SendMessageA(g_Viewer.GetWindow(), WM_COMMAND, id, 0); }

    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    pwtest::MessageBoxRecorder boxes;
};

TEST_F(ViewerWindowTest, FirstPictureOpensTheWindow)
{
    std::string one = Copy("one.png");
    // The type is refused by name, before a window is made: notes.txt does not even exist in the
    // folder.
    EXPECT_FALSE(g_Viewer.ShowFile((dir / "notes.txt").c_str(), "", 2));
    EXPECT_EQ(g_Viewer.GetWindow(), nullptr);
    ASSERT_TRUE(g_Viewer.ShowFile(one.c_str(), "a@b.c", 2));
    HWND w = g_Viewer.GetWindow();
    ASSERT_NE(w, nullptr);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, "PWPictureWindow");
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Title(w), "one.png - ZO Reriro");
    EXPECT_EQ(Window()->Picture().width, 64);
    EXPECT_EQ(Window()->Picture().height, 48);
    HWND bar = GetDlgItem(w, IDC_VIEWERTOOLBAR);
    ASSERT_NE(bar, nullptr);
    // TB_BUTTONCOUNT includes separators, so this is not the number of commands.
    EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 8);
    EXPECT_EQ(Window()->History().GetCount(), 1);
    EXPECT_EQ(g_PictureWindows.GetCount(), 1);
}

TEST_F(ViewerWindowTest, KeysBrowseTheHistory)
{
    std::string a = Copy("one.png"), b = Copy("two.jpg"), c = Copy("three.png");
    for (const std::string& p : {a, b, c}) g_Viewer.ShowFile(p.c_str(), "x", 2);
    ASSERT_EQ(Window()->History().GetCount(), 3);
    EXPECT_EQ(Current(), c);
    Key(VK_LEFT);
    EXPECT_EQ(Current(), b);
    Key(VK_LEFT);
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(Title(g_Viewer.GetWindow()), "one.png - ZO Reriro");
    Key(VK_LEFT);   // the oldest: a beep with SoundOption on
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(g_beeps, 1);
    // The option is consulted at the moment of the key, so turning it off takes effect on the open
    // window.
    SetSoundOption(0);
    Key(VK_LEFT);
    EXPECT_EQ(g_beeps, 1);
    Key(VK_RIGHT);
    EXPECT_EQ(Current(), b);
    // Home goes to the newest entry, not the oldest: from b it lands on c.
    Key(VK_HOME);
    EXPECT_EQ(Current(), c);
    Key(VK_RIGHT);  // the newest: nothing happens, no beep
    EXPECT_EQ(Current(), c);
    SetSoundOption(1);
    EXPECT_EQ(g_beeps, 1);
}

TEST_F(ViewerWindowTest, NewPictureWhileBrowsingWaitsUntilHome)
{
    std::string a = Copy("one.png"), b = Copy("two.jpg"), c = Copy("three.png");
    g_Viewer.ShowFile(a.c_str(), "", 2);
    g_Viewer.ShowFile(b.c_str(), "", 2);
    Command(IDM_VIEWER_PREV);
    EXPECT_EQ(Current(), a);
    // False here means the picture is not on show, not that it was refused: it is in the history
    // as the third entry, and Home reaches it.
    EXPECT_FALSE(g_Viewer.ShowFile(c.c_str(), "", 2));
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(Window()->History().GetCount(), 3);
    Key(VK_HOME);
    EXPECT_EQ(Current(), c);
}

TEST_F(ViewerWindowTest, DeleteRemovesFileAndEntry)
{
    std::string a = Copy("one.png"), b = Copy("two.jpg");
    g_Viewer.ShowFile(a.c_str(), "", 2);
    g_Viewer.ShowFile(b.c_str(), "", 2);
    // With the newest entry gone, the position falls back to the one before it, so a is shown
    // next.
    Key(VK_DELETE);
    EXPECT_FALSE(Exists(b));
    EXPECT_TRUE(Exists(a));
    EXPECT_EQ(Window()->History().GetCount(), 1);
    EXPECT_EQ(Current(), a);
    Command(IDM_VIEWER_DELETE);
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(Window()->History().GetCount(), 0);
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Window()->Picture().bitmap, nullptr);
    EXPECT_EQ(Title(g_Viewer.GetWindow()), "ZO Reriro");
    // The area is black all over.
    HWND w = g_Viewer.GetWindow();
    // Has a pending repaint done now; otherwise the pixel read below could still belong to the
    // deleted picture.
    UpdateWindow(w);
    RECT area = Window()->PictureArea();
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, (area.left + area.right) / 2, (area.top + area.bottom) / 2), RGB(0, 0, 0));
    ReleaseDC(w, dc);
    Command(IDM_VIEWER_DELETE);   // nothing left: nothing happens
    EXPECT_EQ(Window()->History().GetCount(), 0);
}

// A header claiming hundreds of megapixels is refused from the header alone: GDI+ would
// decode the whole claimed picture first (these files hold next to no pixel data, so a
// decode would end in an unreadable picture, not a refusal by size).
TEST_F(ViewerWindowTest, HugePicturesAreRefusedBeforeTheyAreDecoded)
{
    for (const char* name : {"huge.png", "huge.bmp", "huge.jpg"}) {
        std::string path = Copy(name);
        PictureBitmap picture;
        std::string reason;
        EXPECT_FALSE(LoadPictureFile(path.c_str(), picture, reason)) << name;
        // Position 0 means that the reason starts with this text; the figures after the bracket
        // are left open.
        EXPECT_EQ(0u, reason.find("the picture is too large (")) << name << ": " << reason;
        EXPECT_EQ(picture.bitmap, nullptr);
        // A refusal must leave the file on disk.
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << name;
    }
    // A picture within the limit still loads.
    PictureBitmap picture;
    std::string reason;
    EXPECT_TRUE(LoadPictureFile(Copy("wide.jpg").c_str(), picture, reason)) << reason;
    EXPECT_EQ(400, picture.width);
    EXPECT_EQ(100, picture.height);
    // This picture was loaded by the test and not by a window, so the test has to release its
    // bitmap.
    picture.Free();
}

TEST_F(ViewerWindowTest, DamagedPicturesGiveAnErrorNotACrash)
{
    std::string bad = Copy("damaged.jpg"), hostile = Copy("hostile.gif"), good = Copy("one.png");
    // Not created at all, so the loop covers an absent file as well as damaged ones.
    std::string missing = dir / "missing.png";
    for (const std::string& p : {bad, hostile, missing}) {
        PictureBitmap picture;
        std::string reason;
        EXPECT_FALSE(LoadPictureFile(p.c_str(), picture, reason)) << p;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(picture.bitmap, nullptr);
    }
    // The first file failing still opens the window, black, titled with the file.
    g_Viewer.ShowFile(bad.c_str(), "", 2);
    ASSERT_NE(g_Viewer.GetWindow(), nullptr);
    EXPECT_EQ(Title(g_Viewer.GetWindow()), "damaged.jpg - ZO Reriro");
    EXPECT_EQ(Window()->Picture().bitmap, nullptr);
    EXPECT_TRUE(Exists(bad));
    // The failure must not raise a message box; the recorder would have caught one.
    EXPECT_TRUE(boxes.Boxes().empty());
    // The window stays usable.
    g_Viewer.ShowFile(good.c_str(), "", 2);
    EXPECT_EQ(Window()->Picture().width, 64);
}

TEST_F(ViewerWindowTest, SleepHidesAndWakeShows)
{
    std::string a = Copy("one.png"), b = Copy("two.jpg");
    g_Viewer.ShowFile(a.c_str(), "", 2);
    HWND w = g_Viewer.GetWindow();
    // Sleeping hides the window without destroying it: the same handle becomes visible again on
    // waking.
    ShowPictureViewer(false);
    EXPECT_FALSE(IsWindowVisible(w));
    ShowPictureViewer(true);
    EXPECT_TRUE(IsWindowVisible(w));
    // A window opened while the program sleeps starts hidden.
    DestroyWindow(w);
    EXPECT_EQ(g_Viewer.GetWindow(), nullptr);
    // The viewer remembers being asleep even with no window to hide, and the next ShowFile reads
    // that state. Waking it at the end also keeps later tests from starting with a hidden window.
    ShowPictureViewer(false);
    g_Viewer.ShowFile(b.c_str(), "", 2);
    ASSERT_NE(g_Viewer.GetWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(g_Viewer.GetWindow()));
    EXPECT_EQ(Window()->History().GetCount(), 1);   // a closed window starts afresh
    ShowPictureViewer(true);
    EXPECT_TRUE(IsWindowVisible(g_Viewer.GetWindow()));
}

TEST_F(ViewerWindowTest, WallpaperIsSet)
{
    char before[MAX_PATH] = {};
    // This is the real desktop setting of the user running the test, so it is kept here and
    // written back at the end. The picture set meanwhile lies in the test's temporary folder.
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof before, before, 0);
    std::string a = Copy("one.png");
    g_Viewer.ShowFile(a.c_str(), "", 2);
    Command(IDM_VIEWER_WALLPAPER);
    char after[MAX_PATH] = {};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof after, after, 0));
    EXPECT_STREQ(after, a.c_str());
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, before, SPIF_UPDATEINIFILE);
}

TEST_F(ViewerWindowTest, AddPosterToTwits)
{
    std::string twits = dir / "twits.txt";
    gTwitList.Clear();
    // Points the global list at a file in the test folder, so that Save does not write to another
    // twit file.
    gTwitList.SetFileName(twits);
    std::string a = Copy("one.png"), b = Copy("two.jpg"), c = Copy("three.png");
    g_Viewer.ShowFile(a.c_str(), "\"Some Name\" <spam@example.com>", 2);
    Command(IDM_VIEWER_TWIT);
    g_Viewer.ShowFile(b.c_str(), "\"\"", 2);   // nothing left once the quotes go: nothing added
    Command(IDM_VIEWER_TWIT);
    g_Viewer.ShowFile(c.c_str(), "", 2);
    Command(IDM_VIEWER_TWIT);
    // Three commands, one rule: the poster of two quotes and the empty poster add nothing.
    EXPECT_EQ(gTwitList.GetCount(), 1);
    int index = -1;
    EXPECT_TRUE(gTwitList.FindMatch("Some Name <spam@example.com>", &index));
    EXPECT_FALSE(gTwitList.FindMatch("Another <a@b.c>", &index));
    ASSERT_TRUE(gTwitList.Save());
    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(twits, text));
    // The quotes around the name are dropped and one pair is put round the whole poster, as in
    // PosterTwitRule.
    EXPECT_EQ(text, "\"Some Name <spam@example.com>\"\r\n");
    gTwitList.Clear();
    gTwitList.SetFileName("");
}

TEST_F(ViewerWindowTest, TooltipsAndSizeSettings)
{
    std::string a = Copy("one.png");
    g_Viewer.ShowFile(a.c_str(), "short@poster", 2);
    HWND w = g_Viewer.GetWindow();
    const struct {
        UINT id;
        const char* text;
    } cases[] = {{IDM_VIEWER_PREV, "Previous"}, {IDM_VIEWER_NEXT, "Next"}, {IDM_VIEWER_DELETE, "Delete"},
                 {IDM_VIEWER_FIRST, "Current"}, {IDM_VIEWER_WALLPAPER, "Set as wallpaper."},
                 {IDM_VIEWER_TWIT, "Add \"short@poster\" to twit file."}};
    for (const auto& c : cases) {
        // Zeroed for each button, so text left from the previous one cannot pass for an answer.
        NMTTDISPINFOA info = {};
        info.hdr.idFrom = c.id;
        info.hdr.code = TTN_GETDISPINFOA;
        SendMessageA(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        ASSERT_NE(info.lpszText, nullptr);
        EXPECT_STREQ(info.lpszText, c.text);
    }
    SetWindowPos(w, nullptr, 70, 80, 500, 300, SWP_NOZORDER);
    // SetWindowPos sends its size messages before it returns, so the new size is already in the
    // settings. It is the outer size, frame included.
    EXPECT_EQ(GetPicWndW(), 500u);
    EXPECT_EQ(GetPicWndH(), 300u);
    DestroyWindow(w);
    // The position is checked once the window is gone, so it must have been stored by then at the
    // latest.
    EXPECT_EQ(GetPicWndX(), 70u);
    EXPECT_EQ(GetPicWndY(), 80u);
    EXPECT_EQ(g_PictureWindows.GetCount(), 0);
}

TEST_F(ViewerWindowTest, Screenshots)
{
    std::string tall = Copy("tall.png"), wide = Copy("wide.jpg");
    g_Viewer.ShowFile(tall.c_str(), "", 2);
    HWND w = g_Viewer.GetWindow();
    pwtest::PumpFor(100);
    // A tall picture fills the height and is centred across.
    RECT area = Window()->PictureArea();
    HDC dc = GetDC(w);
    int midY = (area.top + area.bottom) / 2;
    // Two pixels in from the left lies in the black margin beside a tall picture; the centre must
    // be picture.
    EXPECT_EQ(GetPixel(dc, area.left + 2, midY), RGB(0, 0, 0));
    EXPECT_NE(GetPixel(dc, (area.left + area.right) / 2, midY), RGB(0, 0, 0));
    ReleaseDC(w, dc);
    EXPECT_TRUE(pwtest::SaveWindowScreenshot(w, "viewer_tall"));
    g_Viewer.ShowFile(wide.c_str(), "", 2);
    pwtest::PumpFor(100);
    dc = GetDC(w);
    int midX = (area.left + area.right) / 2;
    // The wide picture turns the test round: 400 x 100 fills the width, so the margin is at the
    // top. The area measured earlier still holds because the window was not resized.
    EXPECT_EQ(GetPixel(dc, midX, area.top + 2), RGB(0, 0, 0));
    EXPECT_NE(GetPixel(dc, midX, (area.top + area.bottom) / 2), RGB(0, 0, 0));
    ReleaseDC(w, dc);
    EXPECT_TRUE(pwtest::SaveWindowScreenshot(w, "viewer_wide"));
}

} // namespace
