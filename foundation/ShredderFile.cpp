/*
 * Destroys one file by a set of method bits: an exclusive-open probe, a rename to random letters,
 * overwrite passes, then deletion or the recycle bin. The named methods are sequences of byte,
 * pattern and random passes that all end in WritePass, which opens the file, writes its whole
 * length, flushes and closes it again. The steps take the path from m_path, so the rename must
 * update it before the passes run. The handle is closed between steps, because it is opened
 * without sharing and would block the rename and the delete. Steps report their outcome through
 * Notify.
 */
#include "foundation/ShredderFile.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "foundation/Kernel32.h"
#include "foundation/Paths.h"

const ShredMethod gShredMethods[8] = {
    {"Recycle", "Recycle (0 passes)", 1, 0},
    {"Delete", "Delete (0 passes)", 2, 0},
    {"Random", "Random Data (1 pass)", 4, 1},
    {"Random2", "Random Data (2 passes)", 64, 2},
    {"DoDQuick", "DoD Quick (3 passes)", 8, 3},
    {"DoD", "DoD Standard (7 passes)", 128, 7},
    {"NATO", "NATO Standard (7 passes)", 16, 7},
    {"Gutmann", "Gutmann (35 passes)", 32, 35},
};

namespace {

// These bits repeat the ids in gShredMethods, so a change must be made in both places; ids are
// looked up by value and need not follow the table's order.
const unsigned kRecycleBit = 1;
const unsigned kDeleteBit = 2;
const unsigned kRandomBit = 4;
const unsigned kDoDQuickBit = 8;
const unsigned kNatoBit = 16;
const unsigned kGutmannBit = 32;
const unsigned kRandom2Bit = 64;
const unsigned kDoDBit = 128;

const size_t kBlockSize = 0x40000;
// Halving stops here: when memory is short the sizes tried are 262144, 131072, 65536, 32768 and
// 16384 bytes.
const size_t kMinBlockSize = 16384;
const size_t kPatternLength = 3;

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

} // namespace

ShredderFile::ShredderFile(const char* path)
    : m_path(path ? path : ""), m_method(0), m_file(nullptr), m_size(0),
      m_randomState(static_cast<uint32_t>(std::time(nullptr)))
{
}

ShredderFile::~ShredderFile()
{
    Close();
}

const ShredMethod* ShredderFile::GetMethodTable() { return gShredMethods; }
const ShredMethod* ShredderFile::GetMethodTableEnd() { return gShredMethods + GetMethodCount(); }
int ShredderFile::GetMethodCount() { return static_cast<int>(sizeof gShredMethods / sizeof gShredMethods[0]); }

unsigned ShredderFile::GetMethodId(const char* displayName)
{
    if (!displayName) return 0;
    for (const ShredMethod* m = GetMethodTable(); m != GetMethodTableEnd(); ++m)
        if (_stricmp(m->displayName, displayName) == 0) return m->id;
    return 0;
}

const char* ShredderFile::GetMethodName(unsigned id)
{
    for (const ShredMethod* m = GetMethodTable(); m != GetMethodTableEnd(); ++m)
        if (m->id == id) return m->displayName;
    return "";
}

int ShredderFile::GetMethodPasses(unsigned id)
{
    for (const ShredMethod* m = GetMethodTable(); m != GetMethodTableEnd(); ++m)
        if (m->id == id) return m->passes;
    return 0;
}

void ShredderFile::Notify(ShredEvent& e)
{
    // The path is filled in at this point, so a rename event carries the new name on success and
    // the old one on failure.
    e.path = m_path;
    if (m_observer) m_observer(e);
}

// Opens with share mode 0, which fails while the file is open elsewhere for reading or writing.
// m_size is read afresh on each call and fixes how much a pass writes; on failure m_file stays
// null.
bool ShredderFile::Open()
{
    Close();
    HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint64_t size = 0;
    if (!gFileKernel32.GetFileSize64(h, size)) {
        CloseHandle(h);
        return false;
    }
    m_file = h;
    m_size = size;
    return true;
}

void ShredderFile::Close()
{
    if (m_file) {
        CloseHandle(AsHandle(m_file));
        m_file = nullptr;
    }
}

unsigned char ShredderFile::NextRandomByte()
{
    // A linear congruential step modulo 2^32; the byte comes from bits 16 to 23 because the lowest
    // bits of such a generator repeat in short cycles.
    m_randomState = m_randomState * 214013u + 2531011u;
    return static_cast<unsigned char>((m_randomState >> 16) & 0xFF);
}

// The new name has as many characters as the old one, extension and dot included: "a.txt" becomes
// five lower-case letters in the same folder. A name already taken leads to another draw, a
// different error ends the attempts, and Shred goes on to overwrite either way.
void ShredderFile::RenameToRandom()
{
    size_t slash = m_path.find_last_of("\\/:");
    std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    size_t nameLength = m_path.size() - folder.size();
    if (nameLength == 0) return;
    // A folder that already holds every name of that length would keep us here for
    // ever; after this many draws the file keeps its name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string target = folder;
        for (size_t i = 0; i < nameLength; ++i) target += static_cast<char>('a' + std::rand() % 26);
        if (MoveFileA(m_path.c_str(), target.c_str())) {
            m_path = target;
            ShredEvent e{ShredEvent::Rename, {}, true};
            Notify(e);
            return;
        }
        DWORD err = GetLastError();
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) break;
    }
    ShredEvent e{ShredEvent::Rename, {}, false};
    Notify(e);
}

bool ShredderFile::WritePass(ShredEvent::PassKind kind, const unsigned char* pattern)
{
    ShredEvent e{ShredEvent::Pass, {}, false};
    e.passKind = kind;
    // Random passes give no pattern; a byte pass points at a single byte, so copying three would
    // read past it.
    if (pattern) std::memcpy(e.pattern, pattern, kind == ShredEvent::Pattern ? kPatternLength : 1);

    if (!Open()) {
        Notify(e);
        return false;
    }
    uint64_t position = 0;
    if (!gFileKernel32.SetFilePointer64(m_file, 0, FILE_BEGIN, position)) {
        Close();
        Notify(e);
        return false;
    }
    // With nothing to overwrite the pass counts as done, so an empty file still goes on to the
    // last step.
    if (m_size == 0) {
        FlushFileBuffers(AsHandle(m_file));
        Close();
        e.ok = true;
        Notify(e);
        return true;
    }

    size_t block = kBlockSize;
    // The extra three bytes let a small file be covered in one write after the rounding below:
    // size 10 gives block 13 and chunk 12, where block 10 would give chunk 9 and need a second
    // write.
    if (m_size < block) block = static_cast<size_t>(m_size) + (kind == ShredEvent::Pattern ? kPatternLength : 0);
    unsigned char* buffer = nullptr;
    for (;;) {
        buffer = new (std::nothrow) unsigned char[block];
        if (buffer || block / 2 < kMinBlockSize) break;
        block /= 2;
    }
    if (!buffer || (kind == ShredEvent::Pattern && block < kPatternLength)) {
        delete[] buffer;
        Close();
        Notify(e);
        return false;
    }

    size_t chunk = block;
    if (kind == ShredEvent::Byte) {
        std::memset(buffer, pattern[0], block);
    } else if (kind == ShredEvent::Pattern) {
        // Whole patterns only, so consecutive blocks carry the pattern on without a break.
        chunk = block / kPatternLength * kPatternLength;
        for (size_t i = 0; i < chunk; ++i) buffer[i] = pattern[i % kPatternLength];
    }

    uint64_t remaining = m_size;
    while (remaining > 0) {
        if (kind == ShredEvent::Random)
            for (size_t i = 0; i < block; ++i) buffer[i] = NextRandomByte();
        DWORD want = static_cast<DWORD>(remaining < chunk ? remaining : chunk);
        DWORD wrote = 0;
        // A short write counts as a failure, but its bytes are still subtracted so that
        // bytesWritten stays exact.
        if (!WriteFile(AsHandle(m_file), buffer, want, &wrote, nullptr) || wrote < want) {
            remaining -= wrote;
            break;
        }
        remaining -= wrote;
    }
    FlushFileBuffers(AsHandle(m_file));
    Close();
    delete[] buffer;
    e.ok = remaining == 0;
    e.bytesWritten = m_size - remaining;
    Notify(e);
    return e.ok;
}

bool ShredderFile::BytePass(unsigned char value)
{
    return WritePass(ShredEvent::Byte, &value);
}

bool ShredderFile::PatternPass(const unsigned char pattern[3])
{
    return WritePass(ShredEvent::Pattern, pattern);
}

bool ShredderFile::RandomPass()
{
    return WritePass(ShredEvent::Random, nullptr);
}

bool ShredderFile::RunRandom()
{
    return RandomPass();
}

bool ShredderFile::RunRandom2()
{
    return RandomPass() && RandomPass();
}

bool ShredderFile::RunDoDQuick()
{
    return BytePass(0x00) && BytePass(0xFF) && RandomPass();
}

bool ShredderFile::RunNato()
{
    // Three rounds of 0x00 and 0xFF and one random pass make the seven passes in the table; a
    // failed pass ends the method.
    for (int i = 0; i < 3; ++i)
        if (!BytePass(0x00) || !BytePass(0xFF)) return false;
    return RandomPass();
}

bool ShredderFile::RunDoD()
{
    int r1 = std::rand();
    int r2 = std::rand();
    while (r2 == r1) r2 = std::rand();
    int r3 = std::rand();
    while (r3 == r1 || r3 == r2) r3 = std::rand();
    // Each value is written and then its complement, such as 0x3C then 0xC3: six passes, with the
    // random one below making seven.
    for (int r : {r1, r2, r3}) {
        unsigned char b = static_cast<unsigned char>(r & 0xFF);
        if (!BytePass(b) || !BytePass(static_cast<unsigned char>(~b))) return false;
    }
    return RandomPass();
}

bool ShredderFile::RunGutmann()
{
    struct Step {
        int length;  // 0 random, 1 byte, 3 pattern
        unsigned char bytes[3];
    };
    // Four random passes, 27 fixed ones and four random again. Within each run of three-byte
    // entries the same sequence is rotated: 92 49 24, then 49 24 92, then 24 92 49.
    static const Step kSteps[] = {
        {0, {}}, {0, {}}, {0, {}}, {0, {}},
        {1, {0x55}}, {1, {0xAA}},
        {3, {0x92, 0x49, 0x24}}, {3, {0x49, 0x24, 0x92}}, {3, {0x24, 0x92, 0x49}},
        {1, {0x00}}, {1, {0x11}}, {1, {0x22}}, {1, {0x33}}, {1, {0x44}}, {1, {0x55}}, {1, {0x66}}, {1, {0x77}},
        {1, {0x88}}, {1, {0x99}}, {1, {0xAA}}, {1, {0xBB}}, {1, {0xCC}}, {1, {0xDD}}, {1, {0xEE}}, {1, {0xFF}},
        {3, {0x92, 0x49, 0x24}}, {3, {0x49, 0x24, 0x92}}, {3, {0x24, 0x92, 0x49}},
        {3, {0x6D, 0xB6, 0xDB}}, {3, {0xB6, 0xDB, 0x6D}}, {3, {0xDB, 0x6D, 0xB6}},
        {0, {}}, {0, {}}, {0, {}}, {0, {}},
    };
    static_assert(sizeof kSteps / sizeof kSteps[0] == 35, "the Gutmann method has 35 passes");
    for (const Step& s : kSteps) {
        bool ok = s.length == 0 ? RandomPass() : s.length == 1 ? BytePass(s.bytes[0]) : PatternPass(s.bytes);
        if (!ok) return false;
    }
    return true;
}

bool ShredderFile::Recycle()
{
    ShredEvent e{ShredEvent::Recycle, {}, Paths::DeleteFilesByShell({m_path})};
    Notify(e);
    return e.ok;
}

bool ShredderFile::DeleteNow()
{
    ShredEvent e{ShredEvent::Delete, {}, DeleteFileA(m_path.c_str()) != FALSE};
    Notify(e);
    return e.ok;
}

bool ShredderFile::Shred(unsigned bits)
{
    m_method = bits;
    if (bits == 0) return true;
    // Exact comparison: the two plain methods skip the probe and the rename, while bit 1 together
    // with overwrite bits means overwrite first and recycle afterwards.
    if (bits == kRecycleBit) return Recycle();
    if (bits == kDeleteBit) return DeleteNow();

    // A file in use elsewhere is neither overwritten nor deleted.
    ShredEvent probe{ShredEvent::Probe, {}, Open()};
    Close();
    Notify(probe);
    if (!probe.ok) return false;

    // A file bound for the recycle bin keeps its name; 4 | 1 = 5 gives it one random pass and
    // recycles it under its own path.
    if (!(bits & kRecycleBit)) RenameToRandom();

    bool result = false;
    // An earlier method's failure does not stop the later ones; the last one decides.
    if (bits & kRandomBit) result = RunRandom();
    if (bits & kRandom2Bit) result = RunRandom2();
    if (bits & kDoDQuickBit) result = RunDoDQuick();
    if (bits & kDoDBit) result = RunDoD();
    if (bits & kNatoBit) result = RunNato();
    if (bits & kGutmannBit) result = RunGutmann();
    // When the last method run has failed the file stays in place, possibly renamed and partly
    // overwritten.
    if (!result) return false;
    return (bits & kRecycleBit) ? Recycle() : DeleteNow();
}
