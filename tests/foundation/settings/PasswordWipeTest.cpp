// Clear passwords must not stay behind in heap blocks handed back to the allocator. The
// program's own frees of C++ storage all pass through the global operator delete, which
// this executable replaces: while a password is watched, every block freed is searched
// for it before it goes back.
#include <gtest/gtest.h>

#include <windows.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/XmlXchg.h"
#include "foundation/xml/XmlNode.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"

namespace {

const char* gWatched = nullptr;
int gFreedWithPassword = 0;

void SearchFreedBlock(void* block)
{
    if (!block || !gWatched) return;
    const char* bytes = static_cast<const char*>(block);
    size_t size = _msize(block);
    size_t length = std::strlen(gWatched);
    if (size >= length && std::search(bytes, bytes + size, gWatched, gWatched + length) != bytes + size)
        ++gFreedWithPassword;
}

// Watches one password for the life of the object.
class FreedBlocksWatch {
public:
    explicit FreedBlocksWatch(const char* password)
    {
        gFreedWithPassword = 0;
        gWatched = password;
    }
    ~FreedBlocksWatch() { gWatched = nullptr; }
    int Hits() const { return gFreedWithPassword; }
};

// Longer than a string's inner buffer, so every copy of it lives on the heap.
const char kPassword[] = "Watched-Password-4711-xyz";

TEST(PasswordWipe, OpeningASealedPasswordLeavesNoClearCopyInFreedBlocks)
{
    std::string sealed = ProtectPassword(kPassword);
    ASSERT_TRUE(IsProtectedPassword(sealed.c_str()));
    bool same = false;
    int hits = 0;
    {
        FreedBlocksWatch watch(kPassword);
        std::string clear = UnprotectPassword(sealed.c_str());
        same = clear == kPassword;
        WipeString(clear);
        hits = watch.Hits();
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(hits, 0);
}

TEST(PasswordWipe, ExchangingAPasswordFieldLeavesNoClearCopyInFreedBlocks)
{
    const int id = 100;
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);

    XmlNode* server = new XmlElement("Server");
    server->SetChildText("Password", ProtectPassword(kPassword));
    int hitsLoading = 0;
    int hitsStoring = 0;
    {
        FreedBlocksWatch watch(kPassword);
        XmlXchg(server, dialog, true).EditText("Password", id, "", true);
        hitsLoading = watch.Hits();
        XmlXchg(server, dialog, false).EditText("Password", id, "", true);
        hitsStoring = watch.Hits() - hitsLoading;
    }
    char shown[64] = {};
    GetWindowTextA(edit, shown, sizeof shown);
    EXPECT_STREQ(shown, kPassword);
    EXPECT_EQ(UnprotectPassword(server->GetChildText("Password", "").c_str()), kPassword);
    EXPECT_EQ(hitsLoading, 0);
    EXPECT_EQ(hitsStoring, 0);
    delete server;
    DestroyWindow(dialog);
}

// Every Apply of a settings page saves the record, and each start loads it: both open the
// stored password (to keep an unchanged sealed form, and to fill the record).
TEST(PasswordWipe, SavingAndLoadingTheSettingsLeaveNoClearCopyInFreedBlocks)
{
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    pwtest::TempDir dir;
    pwtest::TestConfigKey key;
    for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                             "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                             "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder"})
        key.SetString(name, dir / (std::string("f_") + name));
    key.SetString("InstallPath", dir.Path());
    ASSERT_TRUE(NewLoadConfig());
    SetPassword(kPassword);
    SetDialPassword(kPassword);
    SaveConfig();
    ASSERT_TRUE(IsProtectedPassword(key.GetString("NNTPp").c_str()));
    int hitsSaving = 0;
    int hitsLoading = 0;
    {
        FreedBlocksWatch watch(kPassword);
        SaveConfig();
        hitsSaving = watch.Hits();
        NewLoadConfig();
        hitsLoading = watch.Hits() - hitsSaving;
    }
    EXPECT_STREQ(GetPassword(), kPassword);
    EXPECT_STREQ(GetDialPassword(), kPassword);
    EXPECT_EQ(hitsSaving, 0);
    EXPECT_EQ(hitsLoading, 0);
    SetConfigDefaults();
    SetCurrentDirectoryA(cwd);
}

} // namespace

// The replacements every new and delete of this executable goes through (kept out of line:
// the search needs the block as the allocator gave it).
__attribute__((noinline)) void* operator new(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

__attribute__((noinline)) void operator delete(void* block) noexcept
{
    SearchFreedBlock(block);
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept
{
    SearchFreedBlock(block);
    std::free(block);
}
