#include "decode/UnrarLayer.h"

#include <windows.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

#include "decode/RarFormat.h"
#include "foundation/CRC.h"

namespace {

const size_t kReadBlock = 1024 * 1024;
const int kMaxVolumeAsks = 16;

std::wstring Widen(const char* text)
{
    if (!text || !*text) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

void CopyNarrow(char* out, size_t size, const wchar_t* text)
{
    out[0] = '\0';
    if (!text) return;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(size), nullptr, nullptr);
    if (n <= 0) {
        // Too long for the field: the name is cut, never left unterminated.
        out[size - 1] = '\0';
    }
}

bool IsDeviceName(const std::wstring& component)
{
    // The name up to its first dot decides: "con.txt" opens the console as well.
    std::wstring stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && (stem.back() == L' ')) stem.pop_back();
    for (auto& c : stem) c = static_cast<wchar_t>(towupper(c));
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* n : kNames)
        if (stem == n) return true;
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
        stem[3] >= L'0' && stem[3] <= L'9')
        return true;
    // Superscript digits count as well (COM¹ and the like).
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
        (stem[3] == 0x00B9 || stem[3] == 0x00B2 || stem[3] == 0x00B3))
        return true;
    return false;
}

// One open volume of the set, read as part of one stream of bytes. For RAR 1.5-4 the end
// block of a volume that another follows is left out of that stream: the reader below
// stops at an end block, and a set whose file happens to end with a volume goes on.
struct Volume {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string name;
    uint64_t size = 0;
    uint64_t pos = 0;        // the next byte read from the file
    uint64_t holeStart = 0;  // bytes [holeStart, holeEnd) are not passed on
    uint64_t holeEnd = 0;
    int version = 0;
    bool newNaming = false;
    enum Next { kLast, kFollows, kUnknown } next = kLast;
};

// What the layer reads itself of the RAR 1.5-4 file headers: libarchive does not test the
// checksum of stored files, the common kind in posted sets, so the layer does.
struct Rar4File {
    uint32_t crc = 0;      // of the whole file once the header of its last part was read
    uint64_t size = 0;     // unpacked
    bool stored = false;
    bool complete = false; // the header of its last part was read
};

enum class Failure { kNone, kVolumeMissing, kRead, kStopped };

struct RarArchive {
    archive* reader = nullptr;
    archive_entry* entry = nullptr;
    bool entryPending = false;   // a header was read and its file not processed yet
    unsigned openMode = RAR_OM_EXTRACT;
    UNRARCALLBACK callback = nullptr;
    intptr_t userData = 0;
    Volume volume;
    Failure failure = Failure::kNone;
    int lastError = 0;           // after a fatal error every later call returns it
    std::vector<uint8_t> buffer;
    bool rar4 = false;             // the set is RAR 1.5-4: its stored files are checked
    std::vector<Rar4File> files;   // in the order libarchive gives them
    size_t entries = 0;            // headers handed out so far

    ~RarArchive()
    {
        if (reader) archive_read_free(reader);
        if (volume.file != INVALID_HANDLE_VALUE) CloseHandle(volume.file);
    }

    int Call(unsigned message, intptr_t p1, intptr_t p2)
    {
        return callback ? callback(message, userData, p1, p2) : 0;
    }
};

bool ReadAt(HANDLE file, uint64_t pos, uint8_t* out, size_t count, size_t& got)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    got = 0;
    if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN)) return false;
    while (got < count) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(count - got > 0x40000000 ? 0x40000000 : count - got);
        if (!ReadFile(file, out + got, want, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

uint32_t Le32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Le16At(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

// Walks the blocks of a RAR 1.5-4 volume from its marker to its end block and notes each
// file: a new one for a header that does not continue a file, the last part's checksum
// for one that does. Stops quietly at anything it cannot follow (encrypted headers,
// damage): files it did not note are simply not checked.
void ScanRar4Volume(HANDLE file, uint64_t size, std::vector<Rar4File>& files)
{
    uint8_t b[40];
    size_t got = 0;
    if (!ReadAt(file, 0, b, 7, got) || got < 7 || memcmp(b, kRar4Marker, 7) != 0) return;
    uint64_t pos = 7;
    while (pos + 7 <= size) {
        if (!ReadAt(file, pos, b, sizeof b, got) || got < 7) return;
        uint32_t type = b[2], flags = Le16At(b + 3), headSize = Le16At(b + 5);
        if (headSize < 7) return;
        uint64_t add = 0;
        if (type == 0x73 && (flags & 0x0080)) return;  // encrypted headers follow
        if (type == 0x7B) return;
        if (type == 0x74) {
            bool large = (flags & 0x0100) != 0;
            if (headSize < (large ? 40u : 32u) || got < (large ? 40u : 32u)) return;
            add = Le32At(b + 7);
            uint64_t unpacked = Le32At(b + 11);
            if (large) {
                add |= static_cast<uint64_t>(Le32At(b + 32)) << 32;
                unpacked |= static_cast<uint64_t>(Le32At(b + 36)) << 32;
            }
            uint32_t crc = Le32At(b + 16);
            if (!(flags & 0x0001)) {
                Rar4File f;
                f.crc = crc;
                f.size = unpacked;
                f.stored = b[25] == 0x30 && (flags & 0x00E0) != 0x00E0;
                f.complete = !(flags & 0x0002);
                files.push_back(f);
            } else if (!files.empty()) {
                files.back().crc = crc;
                files.back().complete = !(flags & 0x0002);
            }
        } else if (flags & 0x8000) {
            if (headSize < 11) return;
            add = Le32At(b + 7);
        }
        // The sizes are outside input: a block that runs past the end of the volume ends
        // the walk, so the sum can neither wrap around nor lead back to an earlier block.
        uint64_t left = size - pos;
        if (headSize > left || add > left - headSize) return;
        pos += headSize + add;
    }
}

// Opens a volume and reads what the stream needs of it: its format, and whether another
// volume follows (with the end block to leave out). False when it cannot be opened or read.
bool OpenVolume(const std::string& name, Volume& v)
{
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return false;
    }
    Volume nv;
    nv.file = h;
    nv.name = name;
    nv.size = static_cast<uint64_t>(size.QuadPart);
    uint8_t head[64];
    size_t got = 0;
    if (!ReadAt(h, 0, head, sizeof head, got)) {
        CloseHandle(h);
        return false;
    }
    RarVolumeHead vh;
    if (ParseRarVolumeHead(head, got, IsPartNRarName(name), vh)) {
        nv.version = vh.version;
        nv.newNaming = (vh.mainFlags & kRarMainNewNaming) != 0;
        uint8_t tail[1024];
        uint64_t tailStart = nv.size > sizeof tail ? nv.size - sizeof tail : 0;
        size_t n = 0;
        if (!ReadAt(h, tailStart, tail, static_cast<size_t>(nv.size - tailStart), n)) {
            CloseHandle(h);
            return false;
        }
        size_t off = 0, len = 0;
        uint32_t flags = 0;
        bool found = vh.version == 5 ? FindRar5End(tail, n, off, len, flags) : FindRar4EndStrict(tail, n, off, len, flags);
        if (found) {
            nv.next = (flags & kRarEndNextVolume) ? Volume::kFollows : Volume::kLast;
            if (nv.next == Volume::kFollows && vh.version == 4) {
                nv.holeStart = tailStart + off;
                nv.holeEnd = tailStart + off + len;
            }
        } else {
            nv.next = (vh.mainFlags & kRarMainVolume) ? Volume::kUnknown : Volume::kLast;
        }
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    v = nv;
    return true;
}

// At the end of a volume: opens the next one, announcing it, or asking for it while it is
// missing. False at the end of the set or when the set cannot go on (failure says why).
bool AdvanceVolume(RarArchive& r)
{
    Volume& cur = r.volume;
    if (cur.next == Volume::kLast) return false;
    std::string next = NextRarVolumeName(cur.name, cur.newNaming);
    if (next.empty()) return false;
    char nameBuf[kRarVolumeNameSize];
    for (int asks = 0;; ++asks) {
        Volume nv;
        if (next.size() < sizeof nameBuf && OpenVolume(next, nv)) {
            memcpy(nameBuf, next.c_str(), next.size() + 1);
            CloseHandle(cur.file);
            cur = nv;
            if (r.rar4) ScanRar4Volume(cur.file, cur.size, r.files);
            if (r.Call(UCM_CHANGEVOLUME, reinterpret_cast<intptr_t>(nameBuf), RAR_VOL_NOTIFY) == -1) {
                r.failure = Failure::kStopped;
                return false;
            }
            return true;
        }
        // A volume whose end block was not found may well have been the last.
        if (cur.next == Volume::kUnknown) return false;
        if (asks >= kMaxVolumeAsks || next.size() >= sizeof nameBuf) break;
        memcpy(nameBuf, next.c_str(), next.size() + 1);
        if (r.Call(UCM_CHANGEVOLUME, reinterpret_cast<intptr_t>(nameBuf), RAR_VOL_ASK) == -1) break;
        nameBuf[sizeof nameBuf - 1] = '\0';
        next = nameBuf;  // the answer may name the volume elsewhere
    }
    r.failure = Failure::kVolumeMissing;
    return false;
}

la_ssize_t StreamRead(archive*, void* data, const void** block)
{
    RarArchive& r = *static_cast<RarArchive*>(data);
    for (;;) {
        Volume& v = r.volume;
        if (v.pos == v.holeStart && v.holeEnd > v.holeStart) v.pos = v.holeEnd;
        uint64_t stop = (v.pos < v.holeStart) ? v.holeStart : v.size;
        if (v.pos < stop) {
            size_t want = static_cast<size_t>(stop - v.pos < kReadBlock ? stop - v.pos : kReadBlock);
            size_t got = 0;
            uint8_t* buf = r.buffer.data();
            if (!ReadAt(v.file, v.pos, buf, want, got) || got == 0) {
                r.failure = Failure::kRead;
                return -1;
            }
            v.pos += got;
            *block = buf;
            return static_cast<la_ssize_t>(got);
        }
        if (!AdvanceVolume(r)) return r.failure == Failure::kNone ? 0 : -1;
    }
}

la_int64_t StreamSkip(archive*, void* data, la_int64_t request)
{
    RarArchive& r = *static_cast<RarArchive*>(data);
    Volume& v = r.volume;
    if (request <= 0) return 0;
    if (v.pos == v.holeStart && v.holeEnd > v.holeStart) v.pos = v.holeEnd;
    uint64_t stop = (v.pos < v.holeStart) ? v.holeStart : v.size;
    uint64_t n = stop - v.pos;
    if (n > static_cast<uint64_t>(request)) n = static_cast<uint64_t>(request);
    // Nothing skipped makes the reader read on, which moves to the next volume.
    v.pos += n;
    return static_cast<la_int64_t>(n);
}

bool IsEncryptionError(archive* a)
{
    if (archive_read_has_encrypted_entries(a) > 0) return true;
    const char* text = archive_error_string(a);
    return text && (strstr(text, "ncryption") || strstr(text, "ncrypted"));
}

// libarchive cannot decrypt RAR: the password is asked for as the callback expects, and
// whatever the answer, the file cannot be read.
int AskPassword(RarArchive& r)
{
    char password[128] = {0};
    r.Call(UCM_NEEDPASSWORD, reinterpret_cast<intptr_t>(password), sizeof password);
    SecureZeroMemory(password, sizeof password);
    return ERAR_MISSING_PASSWORD;
}

// The result for a libarchive failure: what the stream saw first, then what the reader says.
int FailureCode(RarArchive& r, int otherwise)
{
    switch (r.failure) {
    case Failure::kVolumeMissing:
    case Failure::kStopped:
        return ERAR_EOPEN;
    case Failure::kRead:
        return ERAR_EREAD;
    default:
        break;
    }
    if (IsEncryptionError(r.reader)) return AskPassword(r);
    return otherwise;
}

bool EnsureFolders(const std::wstring& folder)
{
    if (folder.empty()) return true;
    DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':') {
        if (!EnsureFolders(folder.substr(0, cut))) return false;
    }
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring EntryName(archive_entry* e)
{
    const wchar_t* w = archive_entry_pathname_w(e);
    if (w) return w;
    return Widen(archive_entry_pathname(e));
}

bool IsLink(archive_entry* e)
{
    return archive_entry_filetype(e) == AE_IFLNK || archive_entry_hardlink(e) != nullptr ||
           archive_entry_symlink(e) != nullptr;
}

// Reads the current file's data to its end: into the output when one is open, else only
// through the checks. Returns 0 or an error code.
int PumpData(RarArchive& r, HANDLE out)
{
    // The file's own record, when the layer has one that fits this entry.
    size_t index = r.entries - 1;
    bool check = r.rar4 && index < r.files.size() && r.files[index].stored && archive_entry_size_is_set(r.entry) &&
                 static_cast<uint64_t>(archive_entry_size(r.entry)) == r.files[index].size;
    CRC crc;
    uint64_t written = 0;
    static const uint8_t kZeros[4096] = {0};
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int rc = archive_read_data_block(r.reader, &block, &size, &offset);
        if (rc == ARCHIVE_EOF && r.failure == Failure::kNone) {
            if (check && r.files[index].complete && crc.GetValue() != r.files[index].crc) return ERAR_BAD_DATA;
            return ERAR_SUCCESS;
        }
        if (rc != ARCHIVE_OK) return FailureCode(r, ERAR_BAD_DATA);
        if (size == 0) continue;
        if (check) crc.Update(block, size);
        if (r.Call(UCM_PROCESSDATA, reinterpret_cast<intptr_t>(block), static_cast<intptr_t>(size)) == -1)
            return ERAR_UNKNOWN;
        if (out == INVALID_HANDLE_VALUE) continue;
        // Gaps (never in RAR data, but the reader may report them) are zeros.
        while (offset > 0 && written < static_cast<uint64_t>(offset)) {
            uint64_t gap = static_cast<uint64_t>(offset) - written;
            DWORD n = static_cast<DWORD>(gap < sizeof kZeros ? gap : sizeof kZeros), done = 0;
            if (!WriteFile(out, kZeros, n, &done, nullptr) || done != n) return ERAR_EWRITE;
            written += n;
        }
        const uint8_t* p = static_cast<const uint8_t*>(block);
        size_t left = size;
        while (left > 0) {
            DWORD n = static_cast<DWORD>(left > 0x40000000 ? 0x40000000 : left), done = 0;
            if (!WriteFile(out, p, n, &done, nullptr) || done != n) return ERAR_EWRITE;
            p += n;
            left -= n;
        }
        written += size;
    }
}

int ExtractEntry(RarArchive& r, const std::wstring& target)
{
    size_t cut = target.find_last_of(L'\\');
    std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : target.substr(0, cut);
    if (!EnsureFolders(folder)) return ERAR_ECREATE;
    wchar_t temp[MAX_PATH + 1];
    if (folder.size() > MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"pwr", 0, temp)) return ERAR_ECREATE;
    HANDLE out = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        DeleteFileW(temp);
        return ERAR_ECREATE;
    }
    int rc = PumpData(r, out);
    if (rc == ERAR_SUCCESS && archive_entry_mtime_is_set(r.entry)) {
        // Seconds since 1970 as a FILETIME.
        uint64_t ft = (static_cast<uint64_t>(archive_entry_mtime(r.entry)) + 11644473600ull) * 10000000ull +
                      static_cast<uint64_t>(archive_entry_mtime_nsec(r.entry)) / 100;
        FILETIME f;
        f.dwLowDateTime = static_cast<DWORD>(ft);
        f.dwHighDateTime = static_cast<DWORD>(ft >> 32);
        SetFileTime(out, nullptr, nullptr, &f);
    }
    if (!CloseHandle(out) && rc == ERAR_SUCCESS) rc = ERAR_ECLOSE;
    if (rc == ERAR_SUCCESS && !MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING)) rc = ERAR_ECREATE;
    if (rc != ERAR_SUCCESS) DeleteFileW(temp);
    return rc;
}

} // namespace

bool RarCleanEntryName(const wchar_t* name, std::wstring& cleaned)
{
    cleaned.clear();
    if (!name || !*name) return false;
    std::wstring text(name);
    for (auto& c : text)
        if (c == L'/') c = L'\\';
    // Absolute and network names, drive letters and streams.
    if (text[0] == L'\\' || text.find(L':') != std::wstring::npos) return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") return false;
        // Windows drops trailing dots and blanks, so ".. " would climb as well.
        if (part.back() == L'.' || part.back() == L' ') return false;
        for (wchar_t c : part)
            if (c < 32 || wcschr(L"<>\"|?*", c)) return false;
        if (IsDeviceName(part)) return false;
        if (!cleaned.empty()) cleaned += L'\\';
        cleaned += part;
    }
    return !cleaned.empty();
}

RARHANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* data)
{
    if (!data) return nullptr;
    data->CmtSize = 0;
    data->CmtState = 0;
    data->Flags = 0;
    if (!data->ArcName) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    RarArchive* r = new (std::nothrow) RarArchive;
    if (!r) {
        data->OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    try {
        r->buffer.resize(kReadBlock);
    } catch (const std::bad_alloc&) {
        delete r;
        data->OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    r->openMode = data->OpenMode;
    if (!OpenVolume(data->ArcName, r->volume)) {
        delete r;
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    if (r->volume.version == 0) {
        delete r;
        data->OpenResult = ERAR_BAD_ARCHIVE;
        return nullptr;
    }
    r->rar4 = r->volume.version == 4;
    if (r->rar4) ScanRar4Volume(r->volume.file, r->volume.size, r->files);
    uint8_t head[64];
    size_t got = 0;
    RarVolumeHead vh;
    if (ReadAt(r->volume.file, 0, head, sizeof head, got) && ParseRarVolumeHead(head, got, IsPartNRarName(data->ArcName), vh))
        data->Flags = vh.mainFlags;
    r->volume.pos = 0;
    r->reader = archive_read_new();
    if (!r->reader) {
        delete r;
        data->OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    archive_read_support_format_rar(r->reader);
    archive_read_support_format_rar5(r->reader);
    if (archive_read_open2(r->reader, r, nullptr, StreamRead, StreamSkip, nullptr) != ARCHIVE_OK) {
        data->OpenResult = r->failure == Failure::kRead ? ERAR_EREAD : ERAR_BAD_ARCHIVE;
        delete r;
        return nullptr;
    }
    data->OpenResult = ERAR_SUCCESS;
    return r;
}

void RARSetCallback(RARHANDLE handle, UNRARCALLBACK callback, intptr_t userData)
{
    if (!handle) return;
    RarArchive* r = static_cast<RarArchive*>(handle);
    r->callback = callback;
    r->userData = userData;
}

int RARReadHeader(RARHANDLE handle, RARHeaderData* header)
{
    if (!handle || !header) return ERAR_UNKNOWN;
    RarArchive& r = *static_cast<RarArchive*>(handle);
    if (r.lastError) return r.lastError;
    r.entryPending = false;
    int rc = archive_read_next_header(r.reader, &r.entry);
    // A volume that could not be had may look like the end of the archive to the reader.
    if (rc == ARCHIVE_EOF && r.failure == Failure::kNone) return ERAR_END_ARCHIVE;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
        r.lastError = FailureCode(r, ERAR_BAD_DATA);
        return r.lastError;
    }
    memset(header, 0, sizeof *header);
    snprintf(header->ArcName, sizeof header->ArcName, "%s", r.volume.name.c_str());
    std::wstring name = EntryName(r.entry);
    for (auto& c : name)
        if (c == L'/') c = L'\\';
    wcsncpy(header->FileNameW, name.c_str(), kRarNameSize - 1);
    CopyNarrow(header->FileName, sizeof header->FileName, header->FileNameW);
    if (archive_entry_filetype(r.entry) == AE_IFDIR) header->Flags |= RHDF_DIRECTORY;
    if (IsLink(r.entry)) header->Flags |= RHDF_LINK;
    if (archive_entry_is_data_encrypted(r.entry) > 0) header->Flags |= RHDF_ENCRYPTED;
    header->UnpSize = archive_entry_size_is_set(r.entry) ? static_cast<uint64_t>(archive_entry_size(r.entry)) : 0;
    header->FileAttr = (header->Flags & RHDF_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    header->FileTime = archive_entry_mtime_is_set(r.entry) ? static_cast<int64_t>(archive_entry_mtime(r.entry)) : 0;
    r.entryPending = true;
    ++r.entries;
    return ERAR_SUCCESS;
}

int RARProcessFile(RARHANDLE handle, int operation, const char* destPath, const char* destName)
{
    if (!handle) return ERAR_UNKNOWN;
    RarArchive& r = *static_cast<RarArchive*>(handle);
    if (r.lastError) return r.lastError;
    if (!r.entryPending) return ERAR_UNKNOWN;
    r.entryPending = false;
    // A file skipped is passed over by the next header read.
    if (operation == RAR_SKIP) return ERAR_SUCCESS;
    archive_entry* e = r.entry;
    bool isDir = archive_entry_filetype(e) == AE_IFDIR;
    if (operation == RAR_TEST) {
        if (isDir || IsLink(e)) return ERAR_SUCCESS;
        if (archive_entry_is_data_encrypted(e) > 0) return AskPassword(r);
        int rc = PumpData(r, INVALID_HANDLE_VALUE);
        if (rc != ERAR_SUCCESS) r.lastError = rc;
        return rc;
    }
    if (operation != RAR_EXTRACT) return ERAR_UNKNOWN;
    // Links could point anywhere: they are never made.
    if (IsLink(e)) return ERAR_ECREATE;
    std::wstring target;
    if (destName && *destName) {
        target = Widen(destName);
    } else {
        std::wstring cleaned;
        if (!RarCleanEntryName(EntryName(e).c_str(), cleaned)) return ERAR_ECREATE;
        std::wstring folder = Widen(destPath);
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        target = folder + cleaned;
    }
    if (target.empty()) return ERAR_ECREATE;
    if (isDir) return EnsureFolders(target) ? ERAR_SUCCESS : ERAR_ECREATE;
    if (archive_entry_is_data_encrypted(e) > 0) return AskPassword(r);
    int rc = ExtractEntry(r, target);
    // After a data failure the reader cannot go on; a refused output leaves it usable.
    if (rc != ERAR_SUCCESS && rc != ERAR_ECREATE && rc != ERAR_EWRITE && rc != ERAR_ECLOSE) r.lastError = rc;
    return rc;
}

int RARCloseArchive(RARHANDLE handle)
{
    if (!handle) return ERAR_ECLOSE;
    delete static_cast<RarArchive*>(handle);
    return ERAR_SUCCESS;
}
