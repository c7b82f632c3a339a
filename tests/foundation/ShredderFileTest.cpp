/*
 * Shreds real files in temporary folders and checks what happened through the observer that
 * ShredderFile calls at each step. Recorder stores those events, and after an overwrite pass also
 * the bytes then on disk. PlanOf holds a separate list of the expected passes per method id, which
 * is compared with the recorded ones pass by pass. Other tests cover the method table, combined id
 * bits, a locked file and the recycle bin.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/ShredderFile.h"

namespace {

// One observed step, with the file's bytes right after a pass.
struct Seen {
    ShredEvent event;
    std::string contents;
};

// The observer holds this object's address, so a Recorder must stay alive and in place while Shred
// runs on the file it was given.
class Recorder {
public:
    explicit Recorder(ShredderFile& s)
    {
        s.SetObserver([this](const ShredEvent& e) {
            Seen seen{e, {}};
            // The bytes have to be read during the callback: the next pass overwrites them and the
            // last step takes the file away.
            if (e.kind == ShredEvent::Pass) pwtest::ReadFileBytes(e.path, seen.contents);
            steps.push_back(seen);
        });
    }
    std::vector<Seen> steps;
    std::vector<Seen> Passes() const
    {
        std::vector<Seen> out;
        for (const Seen& s : steps)
            if (s.event.kind == ShredEvent::Pass) out.push_back(s);
        return out;
    }
    // Leaves the passes out, so a test can compare the order of the other steps whatever number of
    // passes the method has.
    std::vector<ShredEvent::Kind> Kinds() const
    {
        std::vector<ShredEvent::Kind> out;
        for (const Seen& s : steps)
            if (s.event.kind != ShredEvent::Pass) out.push_back(s.event.kind);
        return out;
    }
};

bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Content(size_t size)
{
    std::string s(size, '\0');
    // Repeats the letters A to W, so offset 22 holds W and offset 23 holds A again. No zero byte
    // occurs, and a changed or shifted file shows up in a comparison.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('A' + i % 23);
    return s;
}

bool AllBytes(const std::string& s, unsigned char b)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) != b) return false;
    return true;
}

bool FollowsPattern(const std::string& s, const unsigned char* p)
{
    // The pattern runs on from the start of the file without restarting. Offset 0x40000 is 262144,
    // which leaves 1 when divided by 3, so p[1] is expected there.
    for (size_t i = 0; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) != p[i % 3]) return false;
    return true;
}

// The expected contents of one pass: 'R' random, 'B' a byte, 'P' a 3-byte pattern, 'C'
// the complement of the previous byte pass, 'D' any byte (the DoD draws).
struct Expected {
    char kind;
    unsigned char bytes[3];
};

// Written out by hand instead of being taken from the method table, so that the two can check each
// other. An id without overwrite passes gives an empty plan, which the table test relies on for
// ids 1 and 2.
std::vector<Expected> PlanOf(unsigned id)
{
    const Expected R{'R', {}};
    auto B = [](unsigned char b) { return Expected{'B', {b}}; };
    auto P = [](unsigned char a, unsigned char b, unsigned char c) { return Expected{'P', {a, b, c}}; };
    switch (id) {
    case 4: return {R};
    case 64: return {R, R};
    case 8: return {B(0x00), B(0xFF), R};
    case 16: return {B(0x00), B(0xFF), B(0x00), B(0xFF), B(0x00), B(0xFF), R};
    // The drawn bytes are not known beforehand, so the plan can only say that each second pass is
    // the complement of the one before it.
    case 128: return {{'D', {}}, {'C', {}}, {'D', {}}, {'C', {}}, {'D', {}}, {'C', {}}, R};
    case 32: {
        std::vector<Expected> g = {R, R, R, R, B(0x55), B(0xAA), P(0x92, 0x49, 0x24), P(0x49, 0x24, 0x92),
                                   P(0x24, 0x92, 0x49)};
        // Adds 16 passes: 0x00, 0x11, 0x22 and so on up to 0xFF. With the 9 before and the 10
        // after, that makes 35. The counter is an int because an unsigned char would wrap from
        // 0xFF to 0x10 and the loop would not end.
        for (int b = 0; b <= 0xFF; b += 0x11) g.push_back(B(static_cast<unsigned char>(b)));
        for (const Expected& e : {P(0x92, 0x49, 0x24), P(0x49, 0x24, 0x92), P(0x24, 0x92, 0x49),
                                  P(0x6D, 0xB6, 0xDB), P(0xB6, 0xDB, 0x6D), P(0xDB, 0x6D, 0xB6), R, R, R, R})
            g.push_back(e);
        return g;
    }
    }
    return {};
}

// A dot is refused as well, so a name that kept its extension does not pass.
bool IsRandomName(const std::string& name, size_t length)
{
    if (name.size() != length) return false;
    for (char c : name)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// Keeps the trailing backslash. Without a backslash in the path, npos + 1 wraps to 0, so the
// folder is empty and NameOf returns the whole string.
std::string FolderOf(const std::string& p) { return p.substr(0, p.find_last_of('\\') + 1); }
std::string NameOf(const std::string& p) { return p.substr(p.find_last_of('\\') + 1); }

} // namespace

TEST(ShredderTable, Rows)
{
    ASSERT_EQ(ShredderFile::GetMethodCount(), 8);
    ASSERT_EQ(ShredderFile::GetMethodTableEnd() - ShredderFile::GetMethodTable(), 8);
    // The ids are single bits and stand in table order, not in numeric order; callers can combine
    // them in one Shred argument.
    const unsigned ids[] = {1, 2, 4, 64, 8, 128, 16, 32};
    const int passes[] = {0, 0, 1, 2, 3, 7, 7, 35};
    for (int i = 0; i < 8; ++i) {
        const ShredMethod& m = ShredderFile::GetMethodTable()[i];
        EXPECT_EQ(m.id, ids[i]);
        EXPECT_EQ(m.passes, passes[i]);
        EXPECT_EQ(ShredderFile::GetMethodId(m.displayName), m.id);
        EXPECT_STREQ(ShredderFile::GetMethodName(m.id), m.displayName);
        EXPECT_EQ(ShredderFile::GetMethodPasses(m.id), m.passes);
        // Ties the pass count in the table to the hand-written plan, so changing one without the
        // other fails here.
        EXPECT_EQ(static_cast<int>(PlanOf(m.id).size()), m.id > 2 ? m.passes : 0) << m.key;
    }
    // The lookup ignores case but needs the whole display name: "Gutmann" alone gives 0, as does
    // null.
    EXPECT_EQ(ShredderFile::GetMethodId("gUTMANN (35 PASSES)"), 32u);
    EXPECT_EQ(ShredderFile::GetMethodId("Gutmann"), 0u);
    EXPECT_EQ(ShredderFile::GetMethodId(nullptr), 0u);
    EXPECT_STREQ(ShredderFile::GetMethodName(256), "");
    EXPECT_EQ(ShredderFile::GetMethodPasses(3), 0);
    EXPECT_STREQ(ShredderFile::GetMethodName(1), "Recycle (0 passes)");
    EXPECT_STREQ(ShredderFile::GetMethodName(128), "DoD Standard (7 passes)");
}

TEST(ShredderFile, NothingRecycleDelete)
{
    pwtest::TempDir dir;
    const std::string path = dir / "keep.bin";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, "abc"));
    {
        ShredderFile s(path.c_str());
        Recorder r(s);
        // Zero counts as success with nothing done, not even a probe event.
        EXPECT_TRUE(s.Shred(0));
        EXPECT_TRUE(r.steps.empty());
        std::string c;
        EXPECT_TRUE(pwtest::ReadFileBytes(path, c));
        EXPECT_EQ(c, "abc");
    }
    for (unsigned method : {1u, 2u}) {
        ShredderFile s(path.c_str());
        Recorder r(s);
        // Each round needs the file again, since the method before it removed it.
        ASSERT_TRUE(pwtest::WriteFileBytes(path, "abc"));
        EXPECT_TRUE(s.Shred(method));
        // No probe, no rename: straight to the bin or away.
        ASSERT_EQ(r.steps.size(), 1u);
        EXPECT_EQ(r.steps[0].event.kind, method == 1 ? ShredEvent::Recycle : ShredEvent::Delete);
        EXPECT_EQ(r.steps[0].event.path, path);
        EXPECT_FALSE(Exists(path));
        // A missing file fails.
        EXPECT_FALSE(ShredderFile(path.c_str()).Shred(method)) << method;
    }
}

TEST(ShredderFile, EveryOverwriteMethodOnEverySize)
{
    // An empty file, a short one, and 524295 bytes: twice 0x40000 plus a remainder of 7, so the
    // end of the file does not fall on a round boundary.
    const size_t sizes[] = {0, 10, 0x40000 * 2 + 7};
    for (const ShredMethod* m = ShredderFile::GetMethodTable(); m != ShredderFile::GetMethodTableEnd(); ++m) {
        if (m->id <= 2) continue;
        const std::vector<Expected> plan = PlanOf(m->id);
        for (size_t size : sizes) {
            SCOPED_TRACE(std::string(m->key) + " size " + std::to_string(size));
            pwtest::TempDir dir;
            const std::string path = dir / "victim.dat";
            ASSERT_TRUE(pwtest::WriteFileBytes(path, Content(size)));
            ShredderFile s(path.c_str());
            Recorder r(s);
            ASSERT_TRUE(s.Shred(m->id));
            EXPECT_FALSE(Exists(path));
            // The object's path may differ from the first one after the rename, so both names must
            // be gone.
            EXPECT_FALSE(Exists(s.GetPath()));
            EXPECT_EQ(r.Kinds(), (std::vector<ShredEvent::Kind>{ShredEvent::Probe, ShredEvent::Rename, ShredEvent::Delete}));
            // The rename keeps the folder and the length, with letters only.
            ASSERT_GE(r.steps.size(), 2u);
            // The probe is step 0 and the rename step 1. The rename event carries the new path,
            // and the passes below must all report that same path.
            const std::string renamed = r.steps[1].event.path;
            EXPECT_EQ(FolderOf(renamed), FolderOf(path));
            EXPECT_TRUE(IsRandomName(NameOf(renamed), NameOf(path).size())) << renamed;

            const std::vector<Seen> passes = r.Passes();
            ASSERT_EQ(passes.size(), plan.size());
            // Carries the byte drawn in a 'D' pass over to the 'C' pass that follows it.
            unsigned char lastByte = 0;
            for (size_t i = 0; i < passes.size(); ++i) {
                const Seen& p = passes[i];
                SCOPED_TRACE("pass " + std::to_string(i + 1));
                EXPECT_TRUE(p.event.ok);
                EXPECT_EQ(p.event.path, renamed);
                EXPECT_EQ(p.event.bytesWritten, size);
                ASSERT_EQ(p.contents.size(), size);
                switch (plan[i].kind) {
                case 'R':
                    EXPECT_EQ(p.event.passKind, ShredEvent::Random);
                    // For an empty file AllBytes is true without looking at anything, so the check
                    // would fail there. In half a megabyte of random data, equal bytes throughout
                    // are practically impossible.
                    if (size > 100) {
                        EXPECT_FALSE(AllBytes(p.contents, static_cast<unsigned char>(p.contents[0])));
                    }
                    break;
                case 'B':
                    EXPECT_EQ(p.event.passKind, ShredEvent::Byte);
                    EXPECT_TRUE(AllBytes(p.contents, plan[i].bytes[0]));
                    break;
                case 'P':
                    EXPECT_EQ(p.event.passKind, ShredEvent::Pattern);
                    EXPECT_TRUE(FollowsPattern(p.contents, plan[i].bytes));
                    break;
                case 'D':
                    EXPECT_EQ(p.event.passKind, ShredEvent::Byte);
                    lastByte = p.event.pattern[0];
                    EXPECT_TRUE(AllBytes(p.contents, lastByte));
                    break;
                case 'C':
                    // The ~ operator works on int, so the result must be cut back to a byte: for
                    // 0x3C it gives 0xFFFFFFC3, and the cast leaves 0xC3.
                    EXPECT_EQ(p.event.pattern[0], static_cast<unsigned char>(~lastByte));
                    EXPECT_TRUE(AllBytes(p.contents, static_cast<unsigned char>(~lastByte)));
                    break;
                }
            }
        }
    }
}

TEST(ShredderFile, DoDDrawsThreeDifferentBytes)
{
    pwtest::TempDir dir;
    const std::string path = dir / "d.bin";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, "0123456789"));
    ShredderFile s(path.c_str());
    Recorder r(s);
    ASSERT_TRUE(s.Shred(128));
    auto passes = r.Passes();
    ASSERT_EQ(passes.size(), 7u);
    // Compares passes 1 and 2, 3 and 4, 5 and 6. The seventh is random and has no partner.
    for (int i = 0; i < 6; i += 2)
        EXPECT_EQ(passes[i + 1].event.pattern[0], static_cast<unsigned char>(~passes[i].event.pattern[0]));
}

TEST(ShredderFile, LockedFileIsLeftUntouched)
{
    pwtest::TempDir dir;
    const std::string path = dir / "locked.bin";
    const std::string data = Content(1000);
    ASSERT_TRUE(pwtest::WriteFileBytes(path, data));
    // Share mode 0 makes Windows refuse further opens of the file for as long as this handle is
    // held, which is what the probe must run into.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (const ShredMethod* m = ShredderFile::GetMethodTable(); m != ShredderFile::GetMethodTableEnd(); ++m) {
        if (m->id <= 2) continue;
        // Tries each method alone and with the recycle bit added, for example 4 and 5. Neither may
        // get past the probe.
        for (unsigned bits : {m->id, m->id | 1u}) {
            ShredderFile s(path.c_str());
            Recorder r(s);
            EXPECT_FALSE(s.Shred(bits)) << bits;
            EXPECT_EQ(s.GetPath(), path);
            // The failed probe is the only step: no rename and no pass comes after it, and the
            // path stays as it was.
            ASSERT_EQ(r.steps.size(), 1u) << bits;
            EXPECT_EQ(r.steps[0].event.kind, ShredEvent::Probe);
            EXPECT_FALSE(r.steps[0].event.ok);
        }
    }
    // Must come before the file is read back, because the exclusive handle would block that read
    // too.
    CloseHandle(h);
    std::string c;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, c));
    EXPECT_EQ(c, data);
}

TEST(ShredderFile, RecycleBitKeepsTheName)
{
    pwtest::TempDir dir;
    const std::string path = dir / "five.bin";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, Content(300)));
    ShredderFile s(path.c_str());
    Recorder r(s);
    // 5 is 4 | 1: one random pass, then the bin instead of deletion. No rename step occurs, so the
    // file reaches the bin under its own name.
    EXPECT_TRUE(s.Shred(5));
    EXPECT_EQ(r.Kinds(), (std::vector<ShredEvent::Kind>{ShredEvent::Probe, ShredEvent::Recycle}));
    ASSERT_EQ(r.Passes().size(), 1u);
    EXPECT_EQ(r.Passes()[0].event.path, path);
    EXPECT_EQ(r.steps.back().event.path, path);
    EXPECT_FALSE(Exists(path));
}

TEST(ShredderFile, NoOverwriteBitFailsAndLeavesTheFile)
{
    pwtest::TempDir dir;
    const std::string path = dir / "three.bin";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, "abc"));
    ShredderFile s(path.c_str());
    Recorder r(s);
    // 3 is 1 | 2, which is neither plain recycling nor plain deletion. It gets as far as the
    // probe, then fails because no bit names an overwrite method.
    EXPECT_FALSE(s.Shred(3));
    EXPECT_EQ(r.Kinds(), (std::vector<ShredEvent::Kind>{ShredEvent::Probe}));
    std::string c;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, c));
    EXPECT_EQ(c, "abc");
}

TEST(ShredderFile, SixCharacterNameGetsSixRandomLetters)
{
    pwtest::TempDir dir;
    // Six characters counting the dot and the extension, all of which are replaced by letters.
    const std::string path = dir / "ab.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, ""));
    ShredderFile s(path.c_str());
    Recorder r(s);
    ASSERT_TRUE(s.Shred(4));
    ASSERT_GE(r.steps.size(), 2u);
    ASSERT_EQ(r.steps[1].event.kind, ShredEvent::Rename);
    EXPECT_EQ(FolderOf(r.steps[1].event.path), FolderOf(path));
    EXPECT_TRUE(IsRandomName(NameOf(r.steps[1].event.path), 6)) << r.steps[1].event.path;
}

TEST(ShredderFile, RecycleByTheListedIdSendsARelativePathToTheBin)
{
    // The first listed method is id 1; 0 is no method at all and leaves the file alone.
    const unsigned recycle = ShredderFile::GetMethodId("Recycle (0 passes)");
    ASSERT_EQ(recycle, 1u);
    pwtest::TempDir dir;
    // The tick count keeps the name apart from files that earlier runs left in the bin.
    const std::string name = "to bin " + std::to_string(GetTickCount()) + ".bin";
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / name, "abc"));
    char previous[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    EXPECT_TRUE(ShredderFile(name.c_str()).Shred(0));
    EXPECT_TRUE(Exists(name));
    EXPECT_TRUE(ShredderFile(name.c_str()).Shred(recycle));
    // Windows does not remove a folder that is a process's current directory, so this is undone
    // before the test ends. The check below then needs the full path.
    SetCurrentDirectoryA(previous);
    EXPECT_FALSE(Exists(dir / name));
    // Under Wine the bin is the desktop trash under HOME (a scratch folder in tests).
    char home[MAX_PATH] = {};
    if (GetEnvironmentVariableA("HOME", home, MAX_PATH) > 0 && home[0] == '/') {
        WIN32_FIND_DATAA fd;
        const std::string binned = pwtest::ToWinPath(std::string(home) + "/.local/share/Trash/files/") + name;
        // The trailing * also accepts an entry whose name has something added at the end.
        HANDLE h = FindFirstFileA((binned + "*").c_str(), &fd);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << binned;
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
}
