// The plug-in host with the test plug-in (tests/app/plugin/tp.cpp, built as tp.pwplugin and
// tpnone.pwplugin): in this process, the host classes and message handling; in the _own
// run, pellwk.exe under Wine loading the plug-ins from the user's folders, the Plugins
// menu, the plug-in's script of messages, the status values, shut-down and a probe from
// another process.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/AppGlobals.h"
#include "app/plugins/PluginGuard.h"
#include "app/plugins/PluginManager.h"
#include "foundation/Log.h"
#include "headers/GroupList.h"
#include "headers/SearchStringList.h"
#include "support/MessagePump.h"
#include "support/ProcessSupport.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

std::string PluginFile(const char* name) { return pwtest::BinaryDir() + "\\testdata\\plugins\\" + name; }

bool CopyPlugin(const char* from, const std::string& to)
{
    return CopyFileA(PluginFile(from).c_str(), to.c_str(), FALSE) != 0;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    pwtest::ReadFileBytes(path, text);
    return text;
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The line of tp.log that begins with the prefix, or "".
std::string LineStarting(const std::string& log, const std::string& prefix)
{
    size_t at = log.find(prefix);
    if (at == std::string::npos) return "";
    size_t end = log.find('\n', at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// ---- In this process ----

class PluginManagerTest : public ::testing::Test {
protected:
    pwtest::TempDir first;
    pwtest::TempDir second;
};

TEST_F(PluginManagerTest, IdsRunAcrossFoldersAndAFileNameLoadsOnce)
{
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", first / "tp.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", second / "TP.PWPLUGIN"));
    ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", second / "tpnone.pwplugin"));
    // Not a plug-in: the wrong extension, and a folder with the right one.
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", second / "tp.dll"));
    ASSERT_TRUE(CreateDirectoryA((second / "folder.pwplugin").c_str(), nullptr));
    {
        CPWPluginManager m;
        EXPECT_EQ(m.LoadFolder(first.Path().c_str()), 1);
        EXPECT_EQ(m.LoadFolder((second.Path() + "\\").c_str()), 1);
        ASSERT_EQ(m.GetCount(), 2);
        EXPECT_EQ(m.GetAt(0)->GetId(), 100u);
        EXPECT_EQ(m.GetAt(0)->GetFolder(), first.Path() + "\\");
        EXPECT_EQ(m.GetAt(1)->GetId(), 101u);
        EXPECT_EQ(m.GetAt(1)->GetFileName(), "tpnone.pwplugin");
        // OnInit ran at load, in the DLL's own folder; the copy in the second folder never loaded.
        EXPECT_NE(ReadText(first / "tp.log").find("OnInit"), std::string::npos);
        EXPECT_EQ(ReadText(second / "tp.log").find("OnInit"), std::string::npos);
        // The export-less DLL loaded (its DllMain ran) and counts.
        EXPECT_NE(ReadText(second / "tp.log").find("DllMain attach"), std::string::npos);
        EXPECT_FALSE(m.CallOnSettings(101));
        EXPECT_EQ(m.LoadFolder((first.Path() + "\\missing").c_str()), 0);
    }
    // The manager's end unloads them: the files can be deleted again.
    EXPECT_TRUE(DeleteFileA((first / "tp.pwplugin").c_str()));
}

TEST_F(PluginManagerTest, NamesStatusesAndTheGuardedCalls)
{
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", first / "a.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", second / "b.pwplugin"));
    CPWPluginManager m;
    ASSERT_EQ(m.LoadFolder(first.Path().c_str()) + m.LoadFolder(second.Path().c_str()), 2);
    EXPECT_TRUE(m.SetName(100, "Same"));
    EXPECT_TRUE(m.SetName(101, "Same"));
    EXPECT_FALSE(m.SetName(150, "None"));
    std::map<std::string, UINT> names;
    m.GetNameMap(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names["Same"], 101u);
    EXPECT_TRUE(m.SetStatus(100, 7));
    EXPECT_EQ(m.GetStatus(100), 7);
    EXPECT_EQ(m.GetStatus(101), 0);
    EXPECT_FALSE(m.SetStatus(99, 1));
    EXPECT_EQ(m.GetStatus(99), 0);

    SetEnvironmentVariableA("PW_TP_MODE", "throw");
    EXPECT_FALSE(m.CallUntilHandled(&CPWPlugin::CallOnViewFile, "f.jpg", "C:\\out\\", "C:\\parts\\f.jpg.0.PWT"));
    // Both were asked: the first one's exception counts as false, not as the end.
    EXPECT_NE(ReadText(second / "tp.log").find("OnViewFile \"f.jpg\""), std::string::npos);
    SetEnvironmentVariableA("PW_TP_MODE", "true");
    DeleteFileA((second / "tp.log").c_str());
    EXPECT_TRUE(m.CallUntilHandled(&CPWPlugin::CallOnViewFile, "g.jpg", "C:\\out\\", "p"));
    EXPECT_EQ(ReadText(second / "tp.log").find("OnViewFile"), std::string::npos) << "a later plug-in was asked";
    SetEnvironmentVariableA("PW_TP_MODE", nullptr);
    m.CallAll3(&CPWPlugin::CallOnFileDecoded, "h.zip", "C:\\out\\", "C:\\parts\\h.zip.1.PWT");
    EXPECT_NE(ReadText(second / "tp.log").find("OnFileDecoded \"h.zip\" \"C:\\out\\\" \"C:\\parts\\h.zip.1.PWT\""),
              std::string::npos);
}

// Ids are Plugins-menu commands (100-199): the 101st plug-in is not loaded, and the error
// log says which file was left out.
TEST_F(PluginManagerTest, LoadingStopsAtOneHundredPlugins)
{
    for (int i = 0; i <= 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.pwplugin", i);
        std::string to = first / name;
        // Links keep the folder small; the loader sees 101 files either way.
        if (!CreateHardLinkA(to.c_str(), PluginFile("tpnone.pwplugin").c_str(), nullptr)) {
            ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", to));
        }
    }
    SetLogFolder(second.Path().c_str());
    {
        CPWPluginManager m;
        EXPECT_EQ(m.LoadFolder(first.Path().c_str()), 100);
        ASSERT_EQ(m.GetCount(), 100);
        EXPECT_EQ(m.GetAt(0)->GetId(), 100u);
        EXPECT_EQ(m.GetAt(99)->GetId(), 199u);
        EXPECT_EQ(m.LoadFolder(second.Path().c_str()), 0);
    }
    SetLogFolder("");
    std::string errors = ReadText(second / "errorlog.txt");
    EXPECT_EQ(CountOf(errors, "not loaded: no more than 100 plug-ins can be loaded."), 1) << errors;
}

// A folder macro that expands to nothing (no such special folder) leaves a relative path,
// or none: the plug-ins would then come from whatever the current folder is, a place the
// user never chose. Only full paths are searched.
TEST_F(PluginManagerTest, RelativeOrEmptyFoldersLoadNothing)
{
    ASSERT_TRUE(CreateDirectoryA((first / "Plugins").c_str(), nullptr));
    ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", first / "Plugins\\cwd.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", first / "top.pwplugin"));
    char saved[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(first.Path().c_str()));
    const char* folders[] = {"Plugins\\", "Plugins", ".\\Plugins\\", "", nullptr};
    int loaded[5] = {};
    {
        CPWPluginManager m;
        for (int i = 0; i < 5; ++i) loaded[i] = m.LoadFolder(folders[i]);
        EXPECT_EQ(m.GetCount(), 0);
    }
    SetCurrentDirectoryA(saved);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loaded[i], 0) << "folder \"" << (folders[i] ? folders[i] : "(null)") << "\"";
    // A full path still loads.
    CPWPluginManager m;
    EXPECT_EQ(m.LoadFolder((first / "Plugins").c_str()), 1);
}

// A plug-in gets the menu bar in its start record and may add its own menus: the popup at
// position 5 is then another one, whose items must not be replaced by the plug-in names.
TEST_F(PluginManagerTest, PluginsMenuRebuildFindsItsOwnPopupOnly)
{
    ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", first / "a.pwplugin"));
    ASSERT_EQ(g_PluginManager.LoadFolder(first.Path().c_str()), 1);
    g_PluginManager.SetName(g_PluginManager.GetAt(0)->GetId(), "a");
    HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(165));
    ASSERT_NE(bar, nullptr);
    HWND w = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(AddPluginMenu(w));
    HMENU ours = GetSubMenu(bar, 5);
    HMENU extra = CreatePopupMenu();
    ASSERT_TRUE(InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(extra), "Extra"));
    // "&Post" is at position 5 now.
    char text[64] = {};
    GetMenuStringA(bar, 5, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Post");
    HMENU post = GetSubMenu(bar, 5);
    int postItems = GetMenuItemCount(post);
    ASSERT_GT(postItems, 0);
    EXPECT_FALSE(RebuildPluginMenu(w, MAKEWPARAM(5, MF_POPUP), reinterpret_cast<LPARAM>(bar)));
    EXPECT_EQ(GetMenuItemCount(post), postItems);
    // Its own popup, wherever it now stands, is still rebuilt.
    EXPECT_TRUE(RebuildPluginMenu(w, MAKEWPARAM(6, MF_POPUP), reinterpret_cast<LPARAM>(bar)));
    EXPECT_EQ(GetMenuItemCount(ours), 1);
    DestroyWindow(w);
    g_PluginManager.DeleteAll();
}

// The Plugins popup: inserted at position 5 of the real menu bar, rebuilt only for its own
// WM_MENUSELECT, one item per name in byte order, the later plug-in owning a shared name.
TEST_F(PluginManagerTest, PluginsMenuIsRebuiltSortedWhenItOpens)
{
    for (const char* name : {"a.pwplugin", "b.pwplugin", "c.pwplugin", "d.pwplugin"})
        ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", first / name));
    ASSERT_EQ(g_PluginManager.LoadFolder(first.Path().c_str()), 4);
    UINT ids[4];
    for (int i = 0; i < 4; ++i) ids[i] = g_PluginManager.GetAt(i)->GetId();
    g_PluginManager.SetName(ids[0], "b");
    g_PluginManager.SetName(ids[1], "a");
    g_PluginManager.SetName(ids[2], "B");
    g_PluginManager.SetName(ids[3], "a");
    HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(165));
    ASSERT_NE(bar, nullptr);
    HWND w = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(AddPluginMenu(w));
    char text[64] = {};
    GetMenuStringA(bar, 4, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Post");
    GetMenuStringA(bar, 5, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Plugins");
    GetMenuStringA(bar, 6, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "S&cheduler");
    HMENU popup = GetSubMenu(bar, 5);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 0);
    // Another popup, or the right index of another menu, leaves it alone.
    EXPECT_FALSE(RebuildPluginMenu(w, MAKEWPARAM(4, MF_POPUP), reinterpret_cast<LPARAM>(bar)));
    EXPECT_FALSE(RebuildPluginMenu(w, MAKEWPARAM(5, MF_POPUP), reinterpret_cast<LPARAM>(popup)));
    EXPECT_FALSE(RebuildPluginMenu(w, MAKEWPARAM(5, 0), reinterpret_cast<LPARAM>(bar)));
    EXPECT_EQ(GetMenuItemCount(popup), 0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(RebuildPluginMenu(w, MAKEWPARAM(5, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(bar)));
        ASSERT_EQ(GetMenuItemCount(popup), 3) << "round " << round;
        const char* order[] = {"B", "a", "b"};
        UINT owners[] = {ids[2], ids[3], ids[0]};
        for (int i = 0; i < 3; ++i) {
            GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            EXPECT_STREQ(text, order[i]);
            EXPECT_EQ(GetMenuItemID(popup, i), owners[i]);
        }
    }
    DestroyWindow(w);
    g_PluginManager.DeleteAll();
}

// Run only as a child of the next test: plug-in exports that write through a null pointer.
// Its own checks decide its exit code (0 when they all pass); a fault that the guard let
// through ends it with the fault's code instead.
TEST(PluginGuard, DISABLED_ChildCallsFaultingExports)
{
    pwtest::TempDir first, second, logs;
    SetLogFolder(logs.Path().c_str());
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", first / "a.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", second / "b.pwplugin"));
    CPWPluginManager m;
    ASSERT_EQ(m.LoadFolder(first.Path().c_str()) + m.LoadFolder(second.Path().c_str()), 2);
    SetEnvironmentVariableA("PW_TP_MODE", "av");
    // OnSettings faults: the call counts as false and the plug-in is disabled.
    EXPECT_FALSE(m.CallOnSettings(100));
    ASSERT_NE(m.FindById(100), nullptr);
    EXPECT_TRUE(m.FindById(100)->IsDisabled());
    EXPECT_FALSE(m.FindById(101)->IsDisabled());
    // OnViewFile faults in the second one: the first (disabled) is not called, the second
    // faults, nothing handled the file.
    EXPECT_FALSE(m.CallUntilHandled(&CPWPlugin::CallOnViewFile, "f.jpg", "C:\\out\\", "p"));
    EXPECT_TRUE(m.FindById(101)->IsDisabled());
    // Neither is called again, whatever it would do now.
    SetEnvironmentVariableA("PW_TP_MODE", "true");
    EXPECT_FALSE(m.CallOnSettings(100));
    EXPECT_FALSE(m.CallUntilHandled(&CPWPlugin::CallOnViewFile, "g.jpg", "C:\\out\\", "p"));
    m.CallAll(&CPWPlugin::CallOnExit);
    SetEnvironmentVariableA("PW_TP_MODE", nullptr);
    std::string a = ReadText(first / "tp.log"), b = ReadText(second / "tp.log");
    EXPECT_EQ(CountOf(a, "OnSettings writing through a null pointer"), 1) << a;
    EXPECT_EQ(CountOf(a, "OnSettings done"), 0) << a;
    EXPECT_EQ(CountOf(a, "OnViewFile"), 0) << a;
    EXPECT_EQ(CountOf(b, "OnViewFile"), 1) << b;
    EXPECT_EQ(CountOf(a + b, "OnExit"), 0) << a << b;
    std::string errors = ReadText(logs / "errorlog.txt");
    EXPECT_NE(errors.find("Plug-in \"a.pwplugin\" (id 100) is disabled for this run: OnSettings: exception "
                          "0xC0000005 at "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Plug-in \"b.pwplugin\" (id 101) is disabled for this run: OnViewFile: exception "
                          "0xC0000005 at "),
              std::string::npos)
        << errors;
    SetLogFolder("");
}

bool WriteThroughNull(void*)
{
    volatile int* volatile p = nullptr;
    *p = 1;
    return true;
}

// Run only as a child of the next test: a fault in the program's own code is its own bug,
// not a plug-in's, and is never swallowed, guard or no guard.
TEST(PluginGuard, DISABLED_ChildFaultsInItsOwnCodeUnderTheGuard)
{
    RunPluginGuarded(WriteThroughNull, nullptr);
    std::printf("THE GUARD SWALLOWED A FAULT OF THE PROGRAM ITSELF\n");
    std::exit(3);
}

// The program's own code called back through foreign code (here the C library's qsort, as
// a window procedure is called back through the system when a plug-in sends a message)
// and faulting inside a system library: still the program's bug, with the program's frames
// between the fault and the guard.
int CompareThroughBadPointer(const void*, const void*)
{
    using StrlenFn = size_t (*)(const char*);
    auto fn = reinterpret_cast<StrlenFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "strlen")));
    return static_cast<int>(fn(reinterpret_cast<const char*>(static_cast<uintptr_t>(16))));
}

bool SortCallingBack(void*)
{
    using QsortFn = void (*)(void*, size_t, size_t, int (*)(const void*, const void*));
    auto fn = reinterpret_cast<QsortFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "qsort")));
    int values[2] = {2, 1};
    fn(values, 2, sizeof(int), CompareThroughBadPointer);
    return values[0] != 0;
}

// Run only as a child of the next test.
TEST(PluginGuard, DISABLED_ChildFaultsInALibraryCalledBackFromItsOwnCode)
{
    RunPluginGuarded(SortCallingBack, nullptr);
    std::printf("THE GUARD SWALLOWED A FAULT OF THE PROGRAM'S OWN CALLBACK\n");
    std::exit(3);
}

// Foreign code (outside the program's image, as a plug-in's is) that sets the rounding mode
// from *rcx and the direction flag, then writes through a null pointer.
struct FaultingForeignCode {
    void* code = nullptr;
    FaultingForeignCode()
    {
        static const unsigned char bytes[] = {0x0F, 0xAE, 0x11,   // ldmxcsr [rcx]
                                              0xFD,               // std
                                              0x31, 0xC0,         // xor eax, eax
                                              0x89, 0x00,         // mov [rax], eax
                                              0xC3};              // ret
        code = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        if (code) std::memcpy(code, bytes, sizeof bytes);
    }
    ~FaultingForeignCode()
    {
        if (code) VirtualFree(code, 0, MEM_RELEASE);
    }
};

struct ForeignCall {
    void* code;
    unsigned mxcsr;
};

bool RunForeign(void* p)
{
    auto* c = static_cast<ForeignCall*>(p);
    reinterpret_cast<void (*)(unsigned*)>(c->code)(&c->mxcsr);
    return true;
}

// The program goes on after a plug-in's fault with the floating-point mode it had, not
// with the rounding the plug-in set before it faulted.
TEST(PluginGuard, AFaultLeavesTheProgramsRoundingModeAsItWas)
{
    FaultingForeignCode foreign;
    ASSERT_NE(foreign.code, nullptr);
    const unsigned before = __builtin_ia32_stmxcsr();
    ForeignCall call = {foreign.code, (before & ~0x6000u) | 0x6000u};   // round toward zero
    PluginCallOutcome outcome = RunPluginGuarded(RunForeign, &call);
    const unsigned after = __builtin_ia32_stmxcsr();
    __asm__ volatile("cld");
    __builtin_ia32_ldmxcsr(before);
    EXPECT_EQ(outcome.kind, PluginCallOutcome::Faulted);
    EXPECT_EQ(after, before);
}

// A hardware fault (not a C++ exception) inside a plug-in export no longer ends the
// program: the call counts as false and that plug-in is disabled for the run. Faults in
// the program's own code still end it.
TEST(PluginGuard, AFaultInAPluginDisablesItAndTheProgramGoesOn)
{
    struct Case {
        const char* child;
        DWORD code;
    } cases[] = {{"DISABLED_ChildCallsFaultingExports", 0},
                 {"DISABLED_ChildFaultsInItsOwnCodeUnderTheGuard", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
                 {"DISABLED_ChildFaultsInALibraryCalledBackFromItsOwnCode",
                  static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)}};
    for (const Case& c : cases) {
        DWORD code = 0;
        std::string cmd = pwtest::QuotedSelfPath() + " --gtest_also_run_disabled_tests --gtest_filter=PluginGuard." +
                          c.child;
        ASSERT_TRUE(pwtest::RunAndWait(cmd, 120000, code)) << cmd;
        EXPECT_EQ(code, c.code) << c.child << " ended with 0x" << std::hex << code;
    }
}

TEST(PluginMessages, PostedOnesAreDroppedAndForeignPointersRefused)
{
    // The loop's filter takes the whole range and nothing else.
    MSG m = {};
    for (UINT msg : {UINT(PW_PLUGIN_FIRST), UINT(PW_PLUGIN_STARTSEARCH), UINT(PW_PLUGIN_LAST)}) {
        m.message = msg;
        EXPECT_TRUE(IsDroppedPluginMessage(&m)) << msg;
    }
    for (UINT msg : {UINT(PW_PLUGIN_FIRST - 1), UINT(PW_PLUGIN_LAST + 1), UINT(WM_COMMAND)}) {
        m.message = msg;
        EXPECT_FALSE(IsDroppedPluginMessage(&m)) << msg;
    }

    // A window that answers as the main window does.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg >= PW_PLUGIN_FIRST && msg <= PW_PLUGIN_LAST) return OnPluginMessage(w, msg, wp, lp);
        return DefWindowProcA(w, msg, wp, lp);
    };
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PluginMessageTestWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    int before = gTwitList.GetCount();
    // From this thread: handled; a null text adds nothing.
    EXPECT_EQ(SendMessageA(w, PW_PLUGIN_ADDTWIT, 0, reinterpret_cast<LPARAM>("twit from plug-in")), 1);
    EXPECT_EQ(SendMessageA(w, PW_PLUGIN_ADDTWIT, 0, 0), 0);
    EXPECT_EQ(gTwitList.GetCount(), before + 1);
    // From another thread the pointer is not read (a valid one here, so a read would add it).
    // Nor are the sessions stopped, resumed, closed or refreshed at its word: those
    // messages answer 1 here, from this thread, and 0 there.
    const UINT driving[] = {PW_PLUGIN_STOPALL, PW_PLUGIN_GO, PW_PLUGIN_CLOSEALL};
    for (UINT msg : driving) EXPECT_EQ(SendMessageA(w, msg, 0, 0), 1) << msg;
    LRESULT fromThread = -1, statusFromThread = -1;
    std::vector<LRESULT> drivingFromThread;
    std::thread other([&] {
        fromThread = SendMessageA(w, PW_PLUGIN_ADDTWIT, 0, reinterpret_cast<LPARAM>("twit from a thread"));
        for (UINT msg : driving) drivingFromThread.push_back(SendMessageA(w, msg, 0, 0));
        drivingFromThread.push_back(SendMessageA(w, PW_PLUGIN_REFRESH, 100, 0));
        statusFromThread = SendMessageA(w, PW_PLUGIN_GETSTATUS, 100, 0);
    });
    EXPECT_TRUE(pwtest::PumpUntil([&] { return statusFromThread != -1; }, 60000));
    other.join();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(drivingFromThread, std::vector<LRESULT>(4, 0));
    EXPECT_EQ(statusFromThread, 0);
    EXPECT_EQ(gTwitList.GetCount(), before + 1);
    // Posted into a loop with the filter installed: dropped before any handler sees it.
    InstallPluginMessageFilter();
    PostMessageA(w, PW_PLUGIN_ADDTWIT, 0, reinterpret_cast<LPARAM>("posted twit"));
    pwtest::PumpFor(200);
    RemovePluginMessageFilter();
    EXPECT_EQ(gTwitList.GetCount(), before + 1);
    DestroyWindow(w);
}

// ---- pellwk.exe under Wine ----

const char kProductKey[] = "SOFTWARE\\Kestov\\Pellwick\\1.00";

std::string SpecialFolder(int csidl)
{
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path);
    return path;
}

void SetString(HKEY key, const char* name, const std::string& value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void SetNumber(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Removes the plug-in files a run may have left in the user's folders.
void ClearPluginFolder(const std::string& folder)
{
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + f.cFileName).c_str());
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

class PellwkPlugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("PW_OWN_PREFIX")) GTEST_SKIP() << "runs in a prefix of its own (the _own test)";
        roaming = SpecialFolder(CSIDL_APPDATA) + "\\Pellwick\\Plugins";
        local = SpecialFolder(CSIDL_LOCAL_APPDATA) + "\\Pellwick\\Plugins";
        ClearPluginFolder(roaming);
        ClearPluginFolder(local);
        SHCreateDirectoryExA(nullptr, roaming.c_str(), nullptr);
        SHCreateDirectoryExA(nullptr, local.c_str(), nullptr);
        RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey);
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // Every data folder in this test's own folder; a stored server (no first-run
        // wizard); no tips, sounds or exit question.
        for (const char* name : {"XMLFolder", "LogFolder", "HistoryFolder", "CacheFolder", "QueueFolder",
                                 "ScheduleFolder", "TwitsFolder", "FoldersFolder", "PWNetFolder", "MessageIdFolder",
                                 "SplashFolder", "MasterListFolder", "PostFolder", "PartsDir", "PicDir"})
            SetString(key, name, dir.Path());
        SetString(key, "GroupListFolder", lists.Path());
        SetString(key, "news_server", "127.0.0.1");
        SetNumber(key, "ShowTips", 0);
        SetNumber(key, "SoundOption", 0);
        SetNumber(key, "ConfirmExit", 0);
        // No web update check: a run never asks a name server or the web.
        SetNumber(key, "nUPOptions", 0x20);
        RegCloseKey(key);
        for (const char* name : {"a.lst", "b.lst", "c.lst"}) {
            CGroupList list;
            list.Add(new CGroup("pellwick.test", 0, "", "", "", ""));
            ASSERT_TRUE(list.Save((lists / name).c_str(), 0));
        }
    }
    void TearDown() override
    {
        if (pi.hProcess) {
            // A run that did not end in time is ended here.
            if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 30000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        SetEnvironmentVariableA("PW_TP_MODE", nullptr);
        if (!roaming.empty()) {
            ClearPluginFolder(roaming);
            ClearPluginFolder(local);
        }
        RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey);
    }
    HWND Start(const char* args = "-log")
    {
        std::string cmd = "\"" + pwtest::BinaryDir() + "\\bin\\pellwk.exe\" " + args;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.Path().c_str(), &si, &pi))
            return nullptr;
        HWND main = nullptr;
        pwtest::PumpUntil(
            [&] {
                main = FindWindowA("PellwickMainWindowClass", nullptr);
                return main && IsWindowVisible(main);
            },
            60000);
        return main;
    }
    // Runs the plug-in's script by choosing its Plugins-menu item, and waits for the end.
    bool RunScript(HWND main, UINT id, const std::string& folder, const std::string& script)
    {
        std::string log = folder + "\\tp.log";
        int before = CountOf(ReadText(log), "OnSettings done");
        if (!pwtest::WriteFileBytes(folder + "\\tp.script", script)) return false;
        PostMessageA(main, WM_COMMAND, id, 0);
        return pwtest::PumpUntil([&] { return CountOf(ReadText(log), "OnSettings done") > before; }, 60000);
    }
    long Exit(HWND main)
    {
        PostMessageA(main, WM_COMMAND, 40001, 0);
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) return -1;
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        return static_cast<long>(code);
    }
    pwtest::TempDir dir;
    pwtest::TempDir lists;
    std::string roaming, local;
    PROCESS_INFORMATION pi = {};
};

TEST_F(PellwkPlugins, LoadingMenuScriptStatusesProbeAndExit)
{
    // Roaming: tp (id 100). Local: the same file name again (not loaded), tp2 (the later
    // "TP") and the export-less DLL, in the order the file system lists them.
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", roaming + "\\tp.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", local + "\\tp.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", local + "\\tp2.pwplugin"));
    ASSERT_TRUE(CopyPlugin("tpnone.pwplugin", local + "\\tpnone.pwplugin"));
    HWND main = Start();
    ASSERT_NE(main, nullptr);

    std::string roamingLog = ReadText(roaming + "\\tp.log");
    std::string start = LineStarting(roamingLog, "OnStart ");
    EXPECT_NE(start.find("OnStart size=72 id=100 version=1.0."), std::string::npos) << roamingLog;
    EXPECT_NE(start.find("folder=\"" + roaming + "\\\""), std::string::npos) << start;
    EXPECT_NE(start.find("menu=ok statusbar=ok"), std::string::npos) << start;
    EXPECT_NE(roamingLog.find("SETNAME TP => 1"), std::string::npos) << roamingLog;
    // Local: only tp2 logs calls (the duplicate tp never loaded); its id is 101 or 102.
    std::string localLog = ReadText(local + "\\tp.log");
    EXPECT_EQ(CountOf(localLog, "OnInit"), 1) << localLog;
    EXPECT_EQ(CountOf(localLog, "DllMain attach"), 2) << localLog;
    std::string localStart = LineStarting(localLog, "OnStart ");
    UINT tp2 = localStart.find(" id=101 ") != std::string::npos ? 101 : 102;
    EXPECT_NE(localStart.find(" id=" + std::to_string(tp2) + " "), std::string::npos) << localStart;
    // Every loaded path is in log.txt.
    std::string log = ReadText(dir / "log.txt");
    EXPECT_NE(log.find("Loaded plug-in 100 from \"" + roaming + "\\tp.pwplugin\""), std::string::npos) << log;
    EXPECT_NE(log.find(local + "\\tp2.pwplugin\""), std::string::npos) << log;
    EXPECT_NE(log.find(local + "\\tpnone.pwplugin\""), std::string::npos) << log;
    EXPECT_EQ(log.find(local + "\\tp.pwplugin\""), std::string::npos) << log;
    pwtest::SaveWindowScreenshot(main, "pellwk_plugins_menu_bar");

    // The menu, and the statuses without a session. Choosing "TP" runs the later plug-in
    // of that name; its script runs from its own folder.
    std::string script =
        "MENU\n"
        "GETGROUP 64\n"
        "REFRESH 0\n"
        "SETOPTIONS flags=0x2 search=x\n"
        "LIST\n"
        "LIST stop=2\n"
        "LIST NULL\n"
        "ADDTWIT \"spam\"\n"
        "ADDTWIT NULL\n"
        "SETNAME NULL\n"
        "STARTSEARCH NULLRECORD\n"
        "STARTSEARCH NULL flags=0x1000 lastnew=5\n"
        "STARTSEARCH a.lst flags=0x1000 lastnew=5\n"
        "STARTSEARCH b.lst\n"
        "GETGROUP 13\n"
        "GETGROUP 14\n"
        "GETGROUP 14 id=0\n"
        "GETGROUP NULL\n"
        "GETQUEUED\n"
        "ISIDLE\n"
        "SETSTATUS 7\n";
    ASSERT_TRUE(RunScript(main, tp2, local, script)) << ReadText(local + "\\tp.log");
    std::string out = ReadText(local + "\\tp.log");
    std::string menu = LineStarting(out, "SCRIPT MENU");
    EXPECT_NE(menu.find("=> result=0 "), std::string::npos) << menu;
    EXPECT_NE(menu.find("bar=&File|&Edit|View|&Connection|&Post|Plugins|S&cheduler|&Help|"), std::string::npos) << menu;
    EXPECT_NE(menu.find("items=TP:" + std::to_string(tp2) + "|"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("items=TP:" + std::to_string(tp2) + "|TP"), std::string::npos) << menu;
    struct Expect {
        const char* line;
        const char* result;
    } table[] = {
        {"SCRIPT GETGROUP 64 =>", "result=0 status=3"},
        {"SCRIPT REFRESH 0 =>", "result=0 status=3"},
        {"SCRIPT SETOPTIONS flags=0x2 search=x =>", "result=0 status=3"},
        {"SCRIPT LIST =>", "result=1 status=0 calls=3"},
        {"SCRIPT LIST stop=2 =>", "result=1 status=0 calls=2"},
        {"SCRIPT LIST NULL =>", "result=0 status=1"},
        {"SCRIPT ADDTWIT \"spam\" =>", "result=1 status=0"},
        {"SCRIPT ADDTWIT NULL =>", "result=0 status=0"},
        {"SCRIPT SETNAME NULL =>", "result=0 status=0"},
        {"SCRIPT STARTSEARCH NULLRECORD =>", "result=0 status=0"},
        {"SCRIPT STARTSEARCH NULL flags=0x1000 lastnew=5 =>", "result=0 status=0"},
        {"SCRIPT STARTSEARCH a.lst flags=0x1000 lastnew=5 =>", "result=1 status=0"},
        {"SCRIPT STARTSEARCH b.lst =>", "result=0 status=0"},
        {"SCRIPT GETGROUP 13 =>", "result=0 status=2"},
        {"SCRIPT GETGROUP 14 =>", "result=1 status=0 text=\"pellwick.test\""},
        {"SCRIPT GETGROUP 14 id=0 =>", "result=0 status=0"},
        {"SCRIPT GETGROUP NULL =>", "result=0 status=1"},
        {"SCRIPT GETQUEUED =>", "result=0 status=0"},
        {"SCRIPT ISIDLE =>", "result=1 status=0"},
        {"SCRIPT SETSTATUS 7 =>", "result=1 status=7"},
    };
    for (const Expect& e : table) {
        std::string line = LineStarting(out, e.line);
        EXPECT_NE(line.find(e.result), std::string::npos) << e.line << "\n" << out;
    }
    // LIST named the three lists; the name was not replaced by the null SETNAME.
    EXPECT_NE(LineStarting(out, "SCRIPT LIST =>").find("a.lst;"), std::string::npos);
    // The session opened from 0x1000 alone: Last N keeps 1000, Last N new is the record's 5.
    HWND edits[2] = {};
    pwtest::PumpUntil(
        [&] {
            EnumChildWindows(
                main,
                [](HWND child, LPARAM p) -> BOOL {
                    auto* found = reinterpret_cast<HWND*>(p);
                    if (GetDlgCtrlID(child) == 1128) found[0] = child;  // "Last N"
                    if (GetDlgCtrlID(child) == 1157) found[1] = child;  // "Last N new"
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(edits));
            return edits[0] && edits[1];
        },
        60000);
    char text[64] = {};
    ASSERT_NE(edits[0], nullptr);
    ASSERT_NE(edits[1], nullptr);
    SendMessageA(edits[0], WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "1000");
    SendMessageA(edits[1], WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "5");
    pwtest::SaveWindowScreenshot(main, "pellwk_plugin_session");

    // Another process (this test) posts and sends a pointer message with a garbage pointer:
    // both are refused and the program runs on. Messages without a pointer still answer.
    const LPARAM garbage = static_cast<LPARAM>(0x0000DEAD0000BEEFll);
    EXPECT_TRUE(PostMessageA(main, PW_PLUGIN_STARTSEARCH, 0, garbage));
    EXPECT_TRUE(PostMessageA(main, PW_PLUGIN_SETNAME, 100, garbage));
    DWORD_PTR result = 99;
    EXPECT_TRUE(SendMessageTimeoutA(main, PW_PLUGIN_STARTSEARCH, 0, garbage, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(SendMessageTimeoutA(main, PW_PLUGIN_GETGROUP, 100, garbage, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(result, 0u);
    // The session's own page, which the main window hands SETOPTIONS and GETGROUP to,
    // refuses them from here too.
    HWND page = GetParent(edits[0]);
    for (UINT msg : {UINT(PW_PLUGIN_SETOPTIONS), UINT(PW_PLUGIN_GETGROUP)}) {
        result = 99;
        EXPECT_TRUE(SendMessageTimeoutA(page, msg, 100, garbage, SMTO_NORMAL, 60000, &result)) << msg;
        EXPECT_EQ(result, 0u) << msg;
    }
    // Nor may it close, stop or refresh the session: the session stays open.
    for (UINT msg : {UINT(PW_PLUGIN_CLOSEALL), UINT(PW_PLUGIN_STOPALL), UINT(PW_PLUGIN_REFRESH)}) {
        result = 99;
        EXPECT_TRUE(SendMessageTimeoutA(main, msg, tp2, 0, SMTO_NORMAL, 60000, &result)) << msg;
        EXPECT_EQ(result, 0u) << msg;
    }
    result = 99;
    EXPECT_TRUE(SendMessageTimeoutA(page, PW_PLUGIN_REFRESH, tp2, 1, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(IsWindow(edits[0])) << "another process closed the session";
    EXPECT_TRUE(SendMessageTimeoutA(main, PW_PLUGIN_GETSTATUS, tp2, 0, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(result, 7u);
    EXPECT_TRUE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program ended";
    std::string errors = ReadText(dir / "errorlog.txt");
    EXPECT_NE(errors.find("Plug-in message 0x8065 came from another thread or process and is refused."),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Plug-in message 0x8065 was posted and is dropped."), std::string::npos) << errors;

    // A plug-in that faults in its export: the program goes on without it, and says so.
    ASSERT_TRUE(pwtest::WriteFileBytes(local + "\\tp.mode", "av\n"));
    PostMessageA(main, WM_COMMAND, tp2, 0);
    auto disabled = [&] { return ReadText(dir / "errorlog.txt").find("disabled for this run: OnSettings"); };
    ASSERT_TRUE(pwtest::PumpUntil([&] { return disabled() != std::string::npos; }, 60000))
        << ReadText(dir / "errorlog.txt");
    EXPECT_TRUE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program ended";
    EXPECT_EQ(CountOf(ReadText(local + "\\tp.log"), "OnSettings writing through a null pointer"), 1);

    // Shut-down: OnExit once for each plug-in with the export that still runs, as the last
    // call; the twit the plug-in added is saved with the others.
    EXPECT_EQ(Exit(main), 0);
    std::string tp = ReadText(roaming + "\\tp.log");
    EXPECT_EQ(CountOf(tp, "OnExit"), 1) << tp;
    EXPECT_EQ(tp.rfind("OnExit\n"), tp.size() - 7) << tp;
    EXPECT_EQ(CountOf(ReadText(local + "\\tp.log"), "OnExit"), 0) << "the disabled plug-in was called";
    EXPECT_NE(ReadText(dir / "twits.txt").find("spam\r\n"), std::string::npos);
}

// The words of a tp.log line after the call's name: each "quoted" text, unquoted.
std::vector<std::string> QuotedArguments(const std::string& line)
{
    std::vector<std::string> out;
    size_t at = line.find('"');
    while (at != std::string::npos) {
        size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        out.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return out;
}

HWND FindPictureWindow()
{
    HWND w = FindWindowA("PWPictureWindow", nullptr);
    return w && IsWindowVisible(w) ? w : nullptr;
}

// The plug-in drives real sessions against the private INN2 server: STARTSEARCH with
// refresh-at-open and Auto refreshes the group and downloads what the search found; every
// decoded job reaches OnFileDecoded with the decoded file, the output folder and the first
// part's path; with "ShowPictures" on, OnViewFile comes first, and only a plug-in that
// returns true keeps the picture viewer away (a throwing one counts as false).
TEST_F(PellwkPlugins, StartSearchDownloadsFromInn2AndDecodedFilesReachThePluginAndViewer)
{
    int port = pwtest::InnPort("port");
    ASSERT_GT(port, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    SetString(key, "news_port", std::to_string(port));
    SetNumber(key, "ShowPictures", 1);
    RegCloseKey(key);
    for (const auto& l : {std::make_pair("dl.lst", "pellwick.download"), std::make_pair("pic.lst", "pellwick.plugins")}) {
        CGroupList list;
        list.Add(new CGroup(l.second, 0, "", "", "", ""));
        ASSERT_TRUE(list.Save((lists / l.first).c_str(), 0));
    }
    ASSERT_TRUE(CopyPlugin("tp.pwplugin", roaming + "\\tp.pwplugin"));
    const std::string logPath = roaming + "\\tp.log";
    HWND main = Start();
    ASSERT_NE(main, nullptr);

    // Refresh at open (0x8), Auto (0x10), search text (0x2), starting point All (0x400).
    ASSERT_TRUE(RunScript(main, 100, roaming, "STARTSEARCH dl.lst flags=0x41A refresh=1 auto=1 start=1 search=pwdl\n"));
    EXPECT_NE(LineStarting(ReadText(logPath), "SCRIPT STARTSEARCH dl.lst").find("result=1 "), std::string::npos)
        << ReadText(logPath);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return ReadText(logPath).find("OnFileDecoded ") != std::string::npos; },
                                  240000))
        << ReadText(logPath) << "\n" << ReadText(dir / "errorlog.txt");
    // The notice's handler has ended (OnViewFile follows OnFileDecoded) once the window
    // answers again.
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result));
    std::string out = ReadText(logPath);
    std::vector<std::string> args = QuotedArguments(LineStarting(out, "OnFileDecoded "));
    ASSERT_EQ(args.size(), 3u) << out;
    // The decoded file, its output folder (with its "\") and the first part file there was.
    const std::string& name = args[0];
    const std::string& folder = args[1];
    const std::string& part = args[2];
    std::printf("%s\n", LineStarting(out, "OnFileDecoded ").c_str());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\') << folder;
    EXPECT_EQ(folder.rfind(dir.Path(), 0), 0u) << "the output folder is outside the test's own: " << folder;
    std::string file = name.find('\\') != std::string::npos ? name : folder + name;
    EXPECT_EQ(file.substr(file.size() - 9), "\\pwdl.bin") << name;
    std::string made, original;
    ASSERT_TRUE(pwtest::ReadFileBytes(file, made)) << file;
    ASSERT_TRUE(pwtest::ReadFileBytes(pwtest::BinaryDir() + "\\testdata\\downloadset\\pwdl.bin", original));
    EXPECT_TRUE(made == original) << "the decoded file differs from the original";
    // A ten-part set has no part 0: the first part's path is that of part 1, in the parts folder.
    EXPECT_EQ(part.rfind(dir.Path() + "\\", 0), 0u) << part;
    EXPECT_NE(part.find("pwdl.bin"), std::string::npos) << part;
    // Not a picture: offered to the plug-in all the same, never shown by the viewer.
    EXPECT_NE(out.find("OnViewFile \"" + name + "\""), std::string::npos) << out;
    EXPECT_EQ(FindPictureWindow(), nullptr);

    // A picture, with OnViewFile returning true: the plug-in showed it, the viewer stays away.
    ASSERT_TRUE(pwtest::WriteFileBytes(roaming + "\\tp.mode", "true\n"));
    ASSERT_TRUE(RunScript(main, 100, roaming, "CLOSEALL\n"));
    ASSERT_TRUE(RunScript(main, 100, roaming, "STARTSEARCH pic.lst flags=0x41A refresh=1 auto=1 start=1 search=pwpic1\n"));
    EXPECT_NE(LineStarting(ReadText(logPath), "SCRIPT STARTSEARCH pic.lst").find("result=1 "), std::string::npos)
        << ReadText(logPath);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return CountOf(ReadText(logPath), "OnViewFile ") >= 2; }, 240000))
        << ReadText(logPath) << "\n" << ReadText(dir / "errorlog.txt");
    // The notice's handler has ended once the window answers again.
    EXPECT_TRUE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result));
    EXPECT_EQ(FindPictureWindow(), nullptr) << "the viewer showed a picture the plug-in took";
    out = ReadText(logPath);
    EXPECT_EQ(CountOf(out, "OnFileDecoded "), 2) << out;
    EXPECT_EQ(CountOf(out, "OnViewFile "), 2) << out;
    EXPECT_NE(out.find("pwpic1.bmp\" \""), std::string::npos) << out;

    // A throwing OnViewFile counts as false: the viewer shows the picture.
    ASSERT_TRUE(pwtest::WriteFileBytes(roaming + "\\tp.mode", "throw\n"));
    ASSERT_TRUE(RunScript(main, 100, roaming, "CLOSEALL\n"));
    ASSERT_TRUE(RunScript(main, 100, roaming, "STARTSEARCH pic.lst flags=0x41A refresh=1 auto=1 start=1 search=pwpic2\n"));
    HWND viewer = nullptr;
    ASSERT_TRUE(pwtest::PumpUntil([&] { return (viewer = FindPictureWindow()) != nullptr; }, 240000))
        << ReadText(logPath) << "\n" << ReadText(dir / "errorlog.txt");
    out = ReadText(logPath);
    EXPECT_NE(out.find("pwpic2.bmp\""), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "OnViewFile "), 3) << out;
    pwtest::PumpFor(500);
    pwtest::SaveWindowScreenshot(viewer, "pellwk_plugin_viewer_shows_picture");
    EXPECT_EQ(Exit(main), 0);
    EXPECT_EQ(ReadText(logPath).rfind("OnExit\n"), ReadText(logPath).size() - 7);
}

} // namespace
