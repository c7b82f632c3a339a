#include "headers/XOverCacheFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/CPWMutex.h"
#include "foundation/DataFileStatus.h"
#include "foundation/FileBuf.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "headers/ArticleInfo.h"
#include "headers/XOverCacheIndex.h"
#include "headers/XOverItem.h"

namespace {

const DWORD kEndsWindow = 5000;
const DWORD kCopyBlock = 0x20000;
const DWORD kSmallBlock = 8192;
const uint64_t kTicksPerDay = 864000000000ULL;
// A batch item looks this many items back, less one, for its parent.
const size_t kParentWindow = 30;
// The longest cache line a reader keeps. A record is a few hundred bytes; an overview line
// with a long References field a few kilobytes. Anything longer is damage (a tail without
// LF) and is skipped rather than read into memory without bound.
const size_t kMaxCacheLine = 1 << 20;

// Holds the named cache mutex for a scope (it also serialises two running copies of the
// program that share a cache folder); the mutex lets its owner take it again, so the
// operations below may call one another while holding it.
class CacheLock {
public:
    CacheLock() { gCacheMutex.Lock(INFINITE); }
    ~CacheLock() { gCacheMutex.Unlock(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

ArticleNumber LeadingNumber(const char* p)
{
    ArticleNumber n;
    n.Parse(p);
    return n;
}

bool SeekTo(HANDLE h, uint64_t offset)
{
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, d, nullptr, FILE_BEGIN) != 0;
}

// False at the end of the file and when the read fails; failed (when given) tells the two
// apart, since stopping a copy at a failed read must not look like reaching the end.
bool ReadSome(HANDLE h, char* buf, DWORD want, DWORD* got, bool* failed = nullptr)
{
    *got = 0;
    if (!ReadFile(h, buf, want, got, nullptr)) {
        if (failed)
            *failed = true;
        return false;
    }
    return *got > 0;
}

bool WriteAll(HANDLE h, const char* data, size_t n)
{
    return WriteAllToHandle(h, data, n);
}

// A copy buffer of 128 KB, or the caller's 8 KB when memory is short.
struct CopyBuffer {
    std::unique_ptr<char[]> big;
    char small[kSmallBlock];
    char* data;
    DWORD size;
    CopyBuffer()
    {
        big.reset(new (std::nothrow) char[kCopyBlock]);
        data = big ? big.get() : small;
        size = big ? kCopyBlock : kSmallBlock;
    }
};

// Buffered reading of whole lines (each with its LF) from an open handle.
class LineReader {
public:
    explicit LineReader(HANDLE h) : m_h(h), m_buf(new (std::nothrow) char[kBlock]) {}
    bool Ok() const { return m_buf != nullptr; }
    // True when a read failed: what came before is not the whole file.
    bool Failed() const { return m_failed; }
    // False at the end of the file (or after a failed read); a last line without LF comes
    // back as it stands. A line longer than kMaxCacheLine (a damaged file's LF-free tail)
    // is skipped whole rather than held in memory.
    bool Next(std::string& line)
    {
        line.clear();
        bool skipping = false;
        for (;;) {
            if (m_pos == m_fill) {
                if (m_eof)
                    return !line.empty();
                DWORD got = 0;
                if (!ReadFile(m_h, m_buf.get(), kBlock, &got, nullptr)) {
                    m_failed = true;
                    m_eof = true;
                    return false;
                }
                if (got == 0) {
                    m_eof = true;
                    return !line.empty();
                }
                m_pos = 0;
                m_fill = got;
            }
            const char* start = m_buf.get() + m_pos;
            const char* lf = static_cast<const char*>(memchr(start, '\n', m_fill - m_pos));
            size_t n = lf ? static_cast<size_t>(lf - start) + 1 : m_fill - m_pos;
            if (!skipping)
                line.append(start, n);
            m_pos += n;
            if (line.size() > kMaxCacheLine) {
                line.clear();
                skipping = true;
            }
            if (lf) {
                if (!skipping)
                    return true;
                skipping = false;
            }
        }
    }

private:
    static const DWORD kBlock = 65535;
    HANDLE m_h;
    std::unique_ptr<char[]> m_buf;
    size_t m_pos = 0;
    size_t m_fill = 0;
    bool m_eof = false;
    bool m_failed = false;
};

// Gathers the lines of a rewrite into 128 KB writes.
class BufferedWriter {
public:
    explicit BufferedWriter(HANDLE h) : m_h(h), m_buf(new (std::nothrow) char[kCopyBlock]) {}
    bool Write(const char* data, size_t n)
    {
        if (!m_buf)
            return WriteAll(m_h, data, n);
        if (m_fill + n > kCopyBlock && !Flush())
            return false;
        if (n > kCopyBlock)
            return WriteAll(m_h, data, n);
        memcpy(m_buf.get() + m_fill, data, n);
        m_fill += n;
        return true;
    }
    bool Flush()
    {
        bool ok = m_fill == 0 || WriteAll(m_h, m_buf.get(), m_fill);
        m_fill = 0;
        return ok;
    }

private:
    HANDLE m_h;
    std::unique_ptr<char[]> m_buf;
    size_t m_fill = 0;
};

// Removes from the list every number outside {first, last}.
void ClipRanges(ArticleRangeList& list, ArticleNumber first, ArticleNumber last)
{
    if (ArticleNumber(0) < first) {
        ArticleRange below;
        below.first = ArticleNumber(0);
        below.last = first - ArticleNumber(1);
        list.Subtract(below);
    }
    if (last < ArticleNumber::Max()) {
        ArticleRange above;
        above.first = last + ArticleNumber(1);
        above.last = ArticleNumber::Max();
        list.Subtract(above);
    }
}

} // namespace

uint64_t CacheFileSize(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

uint64_t ParseHex64Text(const char*& pos)
{
    return ParseHex64(pos);
}

bool ParseCacheRecordHead(const char* text, char* separator, uint64_t* date)
{
    *separator = 0;
    if (!IsDigit(*text))
        return false;
    while (IsDigit(*text))
        ++text;
    *separator = *text;
    if (*text != '+')
        return false;
    while (*text && *text != '\t')
        ++text;
    if (*text != '\t')
        return false;
    ++text;
    uint64_t field = ParseHex64Text(text);
    *date = field;
    if (field < kCacheRelativeDateLimit)
        return false;
    *date = FileTimeFromCacheSeconds(field);
    return true;
}

// ---------------------------------------------------------------------------------------

CXOverCacheFile::CXOverCacheFile() : CFastFile(65535), m_random(&rand)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    srand(now.dwLowDateTime & 0xFFFFu);
}

CXOverCacheFile::~CXOverCacheFile()
{
    FreePending();
}

void CXOverCacheFile::FreePending()
{
    m_pendingText.clear();
    m_pendingStarts.clear();
}

void CXOverCacheFile::SetNames(const std::string& server, const std::string& group)
{
    m_server = server;
    m_group = group;
    SetName((server + "!!" + group + ".txt").c_str());
}

bool CXOverCacheFile::AddPending(const char* line)
{
    if (line == nullptr)
        return false;
    size_t n = strlen(line);
    size_t start = m_pendingText.size();
    // Out of memory the line is refused and the pending lines stay as they were.
    try {
        m_pendingText.resize(start + n + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        m_pendingStarts.push_back(start);
    } catch (const std::bad_alloc&) {
        m_pendingText.resize(start);
        return false;
    }
    memcpy(m_pendingText.data() + start, line, n + 1);
    return true;
}

bool CXOverCacheFile::AddLine(const char* line)
{
    if (!AddPending(line))
        return false;
    if (GetPendingCount() >= kFlushLines)
        return flush_transition();
    return true;
}

bool CXOverCacheFile::OpenSelf(DWORD access, DWORD disposition, HANDLE& h) const
{
    h = CreateFileA(MakeFullPath().c_str(), access, 0, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE;
}

namespace {

// The numbers of the first and the last record from at most `window` bytes at either end
// of an open file, the first read from where the handle stands. The last is the number
// after the last LF (followed by a digit, when asked) of the final window; false when
// there is none, or when a read fails (logged; readFailed is then set when given).
bool ReadEnds(HANDLE h, DWORD window, bool lastNeedsDigit, ArticleNumber& first, ArticleNumber& last,
              bool* readFailed = nullptr)
{
    std::unique_ptr<char[]> buf(new (std::nothrow) char[window + 1]);
    if (!buf) {
        ErrorLogPrintf("%T: GetFirstLast failed to allocate %d bytes.\n", static_cast<int>(window));
        return false;
    }
    DWORD got = 0;
    if (!ReadSome(h, buf.get(), window, &got, readFailed)) {
        ErrorLogPrintf("%T: GetFirstLast failed to read first.  Error %d.\n", static_cast<int>(GetLastError()));
        return false;
    }
    buf[got] = '\0';
    first.Parse(buf.get());
    uint64_t size = CacheFileSize(h);
    DWORD n = size < window ? static_cast<DWORD>(size) : window;
    if (!SeekTo(h, size - n) || !ReadSome(h, buf.get(), n, &got, readFailed)) {
        ErrorLogPrintf("%T: GetFirstLast failed to read last.  Error %d.\n", static_cast<int>(GetLastError()));
        if (readFailed && n != 0)
            *readFailed = true;   // bytes are there but could not be had
        return false;
    }
    buf[got - 1] = '\0';
    for (DWORD i = got - 1; i-- > 0;) {
        if (buf[i] == '\n' && (!lastNeedsDigit || IsDigit(buf[i + 1]))) {
            last.Parse(buf.get() + i + 1);
            return true;
        }
    }
    return false;
}

} // namespace

DataFileStatus CXOverCacheFile::ReadOwnEnds(ArticleNumber& first, ArticleNumber& last, bool& found)
{
    CacheLock lock;
    first = ArticleNumber(0);
    last = ArticleNumber(0);
    found = false;
    HANDLE h;
    if (!OpenSelf(GENERIC_READ, OPEN_EXISTING, h)) {
        unsigned long err = GetLastError();
        ErrorLogPrintf("%T: GetFirstLast error %d while opening %s\n", static_cast<int>(err), MakeFullPath().c_str());
        return StatusOfOpenError(err);
    }
    bool readFailed = false;
    found = ReadEnds(h, kEndsWindow, true, first, last, &readFailed);
    CloseHandle(h);
    return readFailed ? DataFileStatus::Unreadable : DataFileStatus::Read;
}

bool CXOverCacheFile::GetFirstLast(ArticleNumber& first, ArticleNumber& last)
{
    bool found = false;
    ReadOwnEnds(first, last, found);
    return found;
}

bool CXOverCacheFile::GetRange(ArticleRange& range)
{
    ArticleNumber first, last;
    bool ok = GetFirstLast(first, last);
    range.first = first;
    range.last = last;
    return ok;
}

bool CXOverCacheFile::GetFirstLastOpen(HANDLE file, ArticleNumber& first, ArticleNumber& last)
{
    first = ArticleNumber(0);
    last = ArticleNumber(0);
    // The first record is at the start of the file whatever the caller read before.
    if (!SeekTo(file, 0))
        return false;
    return ReadEnds(file, kSmallBlock, false, first, last);
}

bool CXOverCacheFile::FindArticle(ArticleNumber number, uint64_t* offset, uint64_t* bestBelow)
{
    *bestBelow = 0;
    HANDLE h = static_cast<HANDLE>(GetHandle());
    if (!IsOpen())
        return false;
    ArticleNumber first, last;
    if (!GetFirstLastOpen(h, first, last))
        return false;
    if (number == first) {
        *offset = 0;
        return true;
    }
    uint64_t size = CacheFileSize(h);
    if (size == 0)
        return false;
    uint64_t lo = 0, hi = size;
    ArticleNumber best(0), seen(0);
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kSmallBlock + 1]);
    if (!buf)
        return false;
    for (;;) {
        if (lo >= hi)
            return false;
        uint64_t half = (hi - lo) / 2;
        if (half <= 2048)
            return false;
        uint64_t mid = lo + half;
        DWORD got = 0;
        if (!SeekTo(h, mid) || !ReadSome(h, buf.get(), kSmallBlock, &got))
            return false;
        buf[got] = '\0';
        const char* b = buf.get();
        for (DWORD pos = 0; got > 32 && pos < got - 32;) {
            const char* lf = static_cast<const char*>(memchr(b + pos, '\n', got - pos));
            if (lf == nullptr)
                break;
            DWORD rec = static_cast<DWORD>(lf - b) + 1;
            pos = rec;
            if (!IsDigit(b[rec]))
                continue;
            ArticleNumber n = LeadingNumber(b + rec);
            seen = n;
            if (n == number) {
                *offset = mid + rec;
                return true;
            }
            if (n < number && best < n) {
                best = n;
                *bestBelow = mid + rec;
            }
        }
        if (number < seen)
            hi = mid;
        else
            lo = mid;
    }
}

bool CXOverCacheFile::FindOffset(ArticleNumber number, uint64_t* offset)
{
    HANDLE h;
    if (!OpenSelf(GENERIC_READ, OPEN_EXISTING, h))
        return false;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kCopyBlock + 1]);
    if (!buf) {
        CloseHandle(h);
        return false;
    }
    DWORD got = 0;
    if (!ReadSome(h, buf.get(), kCopyBlock, &got)) {
        CloseHandle(h);
        return false;
    }
    buf[got] = '\0';
    const char* b = buf.get();
    if (IsDigit(b[0]) && !(LeadingNumber(b) < number)) {
        *offset = 0;
        CloseHandle(h);
        return true;
    }
    const DWORD overlap = 100;
    uint64_t base = 0;
    for (;;) {
        // A short chunk is the file's last: every LF of it is looked at.
        DWORD limit = got == kCopyBlock ? kCopyBlock - overlap : got;
        for (DWORD i = 0; i < limit; ++i) {
            if (b[i] == '\n' && IsDigit(b[i + 1]) && !(LeadingNumber(b + i + 1) < number)) {
                *offset = base + i + 1;
                CloseHandle(h);
                return true;
            }
        }
        if (got != kCopyBlock)
            break;
        base += kCopyBlock - overlap;
        if (!SeekTo(h, base) || !ReadSome(h, buf.get(), kCopyBlock, &got))
            break;
        buf[got] = '\0';
    }
    CloseHandle(h);
    return false;
}

bool CXOverCacheFile::RemoveBefore(ArticleNumber number)
{
    CacheLock lock;
    ArticleNumber first, last;
    bool found = false;
    DataFileStatus status = ReadOwnEnds(first, last, found);
    if (status == DataFileStatus::Unreadable) {
        // Held open by someone else (cache files are opened without sharing) or failing to
        // read: nothing was trimmed, and saying so lets the caller try again later.
        ErrorLogPrintf("%T: RemoveBefore: \"%s\" cannot be read; nothing was removed\n", MakeFullPath().c_str());
        return false;
    }
    if (status == DataFileStatus::Absent) {
        ClipIndexToFile();
        return true;
    }
    // Without a last number a file larger than the window read at its end (a last record
    // with a long References field) may hold any number of records at or above the one
    // asked for: only a file the window saw whole (one record) may go on "last reads as 0".
    bool lastUnknownInBigFile = false;
    if (!found) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        lastUnknownInBigFile = !GetFileAttributesExA(MakeFullPath().c_str(), GetFileExInfoStandard, &data) ||
                               data.nFileSizeHigh != 0 || data.nFileSizeLow > kEndsWindow;
    }
    if (last < number && !lastUnknownInBigFile) {
        if (!Delete()) {
            ErrorLogPrintf("%T: RemoveBefore: error %d while deleting \"%s\"\n", static_cast<int>(GetLastError()),
                           MakeFullPath().c_str());
            return false;
        }
        ClipIndexToFile();
        return true;
    }
    uint64_t offset = 0;
    if (!FindOffset(number, &offset) || offset == 0)
        return false;
    HANDLE h;
    if (!OpenSelf(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, h))
        return false;
    CopyBuffer cb;
    uint64_t readPos = offset, writePos = 0;
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        bool readFailed = false;
        if (!SeekTo(h, readPos) || !ReadSome(h, cb.data, cb.size, &got, &readFailed)) {
            // Cutting the file at a failed read would drop every record behind it.
            if (readFailed)
                ok = false;
            break;
        }
        readPos += got;
        if (!SeekTo(h, writePos) || !WriteAll(h, cb.data, got)) {
            ok = false;
            break;
        }
        writePos += got;
    }
    if (ok)
        ok = SeekTo(h, writePos) && SetEndOfFile(h);
    CloseHandle(h);
    ClipIndexToFile();
    if (!ok)
        ErrorLogPrintf("%T: RemoveBefore: compacting \"%s\" failed\n", MakeFullPath().c_str());
    return ok;
}

bool CXOverCacheFile::Append(CFastFile& source)
{
    CacheLock lock;
    HANDLE src = CreateFileA(source.MakeFullPath().c_str(), GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (src == INVALID_HANDLE_VALUE) {
        ErrorLogPrintf("%T: Append: Error %d while opening source file.\n", static_cast<int>(GetLastError()));
        return false;
    }
    HANDLE dst;
    if (!OpenSelf(GENERIC_WRITE, OPEN_EXISTING, dst)) {
        ErrorLogPrintf("%T: Append: Error %d while opening destination file.\n",
                       static_cast<int>(GetLastError()));
        CloseHandle(src);
        return false;
    }
    uint64_t start = CacheFileSize(dst);
    SeekTo(dst, start);
    CopyBuffer cb;
    bool ok = true;
    DWORD got = 0;
    bool readFailed = false;
    while (ReadSome(src, cb.data, cb.size, &got, &readFailed)) {
        if (!WriteAll(dst, cb.data, got))
            ok = false;
    }
    // A source read that failed part-way is no complete append: the caller must not
    // delete the source or record its range.
    if (readFailed)
        ok = false;
    // A half-written tail would glue a broken record to the next append: cut it off.
    if (!ok && SeekTo(dst, start))
        SetEndOfFile(dst);
    CloseHandle(src);
    CloseHandle(dst);
    return ok;
}

bool CXOverCacheFile::flush_transition()
{
    if (m_pendingStarts.empty())
        return true;
    // Without an open file the lines stay pending rather than being lost.
    if (!IsOpen())
        return false;
    if (g_CacheFileLogOn)
        DebugLog("%T: xcf::flush_transition begin.\n");
    // The batch's items side by side in one block, and the parents and the records beside
    // them: blocks this object keeps from batch to batch, so a download of millions of
    // lines allocates (and the system hands out fresh pages) only for its first batches.
    std::vector<XOverItem>& items = m_flushItems;
    std::vector<const XOverItem*>& parents = m_flushParents;
    std::vector<char>& buf = m_flushRecords;
    items.clear();
    try {
        items.reserve(m_pendingStarts.size());
        parents.assign(m_pendingStarts.size(), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t start : m_pendingStarts)
        items.emplace_back(m_pendingText.data() + start);
    if (g_CacheFileLogOn)
        DebugLog("%T: parsed %d items.\n", static_cast<int>(items.size()));
    if (g_CacheFileLogOn)
        DebugLog("%T: %d parent items.\n", static_cast<int>(parents.size()));
    for (size_t j = 0; j < items.size(); ++j) {
        if (!items[j].IsValid())
            continue;
        size_t stop = j >= kParentWindow - 1 ? j - (kParentWindow - 1) : 0;
        for (size_t k = j; k-- > stop;) {
            if (items[k].IsValid() && items[k].GetSubjectKey() == items[j].GetSubjectKey()) {
                parents[j] = &items[k];
                break;
            }
        }
    }
    if (g_CacheFileLogOn)
        DebugLog("%T: calculating size.\n");
    size_t total = 0;
    for (size_t j = 0; j < items.size(); ++j)
        total += items[j].calc_transition(parents[j]);
    try {
        if (buf.size() < total)
            buf.resize(total);
    } catch (const std::bad_alloc&) {
        items.clear();
        return false;
    }
    if (g_CacheFileLogOn)
        DebugLog("%T: writing to buffer.\n");
    char* pos = buf.data();
    for (size_t j = 0; j < items.size(); ++j)
        items[j].to_transition(pos, parents[j]);
    if (g_CacheFileLogOn)
        DebugLog("%T: writing to disk.\n");
    bool written = WriteAll(static_cast<HANDLE>(GetHandle()), buf.data(), total);
    if (g_CacheFileLogOn)
        DebugLog("%T: deleting items.\n");
    items.clear();
    FreePending();
    if (g_CacheFileLogOn)
        DebugLog("%T: xcf::flush_transition end.\n");
    return written;
}

bool CXOverCacheFile::MergeLine(const char* line, size_t len, void* temp)
{
    // A line cut short (no LF) is a record broken by an interrupted write.
    if (len < 2 || line[len - 1] != '\n')
        return true;
    ArticleNumber n = LeadingNumber(line);
    if (m_keepFrom != ArticleNumber(0) && n < m_keepFrom)
        return true;
    if (m_keepTo != ArticleNumber(0) && m_keepTo < n)
        return true;
    if (!(m_lastWritten < n))
        return true;
    if (m_ageCheck) {
        char sep = 0;
        uint64_t date = 0;
        if (ParseCacheRecordHead(line, &sep, &date)) {
            if (date >= m_cutoff)
                m_ageCheck = false;
            else
                return true;
        } else if (sep == '-' || date != 0) {
            return true;
        }
    }
    m_lastWritten = n;
    return static_cast<BufferedWriter*>(temp)->Write(line, len);
}

std::string CXOverCacheFile::MakeMergeTempName()
{
    char tempName[128];
    int r1 = m_random() * m_random();
    int r2 = m_random() * m_random();
    int r3 = m_random() * m_random();
    // Shaped like a cache file's name (with "!!"), so that the clean-up of old cache
    // files also removes one left behind by a merge that never finished.
    snprintf(tempName, sizeof(tempName), "%x!!%x%x.txt", static_cast<unsigned>(r1), static_cast<unsigned>(r2),
             static_cast<unsigned>(r3));
    return tempName;
}

bool CXOverCacheFile::Merge(CXOverCacheFile& source, ArticleNumber keepFrom, ArticleNumber keepTo,
                            bool deleteSource, int maxAgeDays)
{
    CacheLock lock;
    m_mergeOk = false;
    std::string tempPath = Paths::AppendPath(GetFolder(), "") + MakeMergeTempName();

    ArticleNumber first0, last0;
    bool ok = GetFirstLast(first0, last0);
    if (ok && last0 < keepFrom) {
        Delete();
        if (!source.Rename(MakeFullPath().c_str())) {
            ErrorLogPrintf("%T: Merge: Error %d while renaming source\n", static_cast<int>(GetLastError()));
            ClipIndexToFile();
            return false;
        }
        m_mergeOk = true;
        ClipIndexToFile();
        return true;
    }
    if (m_random() % 5 != 0 && ok) {
        ArticleNumber sFirst, sLast;
        if (source.GetFirstLast(sFirst, sLast) && last0 < sFirst) {
            bool appended = Append(source);
            if (deleteSource)
                source.Delete();
            m_mergeOk = appended;
            return appended;
        }
    }
    HANDLE cache;
    if (!OpenSelf(GENERIC_READ, OPEN_EXISTING, cache)) {
        unsigned long err = GetLastError();
        if (StatusOfOpenError(err) != DataFileStatus::Absent) {
            // It exists but is held open or not readable: replacing it would lose it.
            ErrorLogPrintf("%T: Merge: error %d while opening \"%s\"; the cache is left as it is\n",
                           static_cast<int>(err), MakeFullPath().c_str());
            return false;
        }
        ErrorLogPrintf("%T: Merge: Cache doesn't exist. Renaming \"%s\" to \"%s\"\n",
                       source.MakeFullPath().c_str(), MakeFullPath().c_str());
        bool moved = source.Rename(MakeFullPath().c_str());
        if (!moved)
            ErrorLogPrintf("%T: Error %d while renaming/moving\n", static_cast<int>(GetLastError()));
        m_mergeOk = moved;
        return moved;
    }
    HANDLE src = CreateFileA(source.MakeFullPath().c_str(), GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (src == INVALID_HANDLE_VALUE) {
        CloseHandle(cache);
        flush_transition();
        Close();
        return false;
    }
    HANDLE temp = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp == INVALID_HANDLE_VALUE) {
        CloseHandle(cache);
        CloseHandle(src);
        flush_transition();
        Close();
        source.flush_transition();
        source.Close();
        return false;
    }

    m_keepFrom = keepFrom;
    m_keepTo = keepTo;
    m_lastWritten = ArticleNumber(0);
    m_ageCheck = maxAgeDays != 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    m_cutoff = ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
               static_cast<uint64_t>(maxAgeDays) * kTicksPerDay;

    LineReader cacheLines(cache), sourceLines(src);
    BufferedWriter writer(temp);
    void* out = &writer;
    bool written = cacheLines.Ok() && sourceLines.Ok();
    std::string a, b;
    bool haveA = false, haveB = false;
    while (written) {
        if (!haveA)
            haveA = cacheLines.Next(a);
        if (!haveB)
            haveB = sourceLines.Next(b);
        if (!haveA && !haveB)
            break;
        if (haveA && haveB) {
            ArticleNumber na = LeadingNumber(a.c_str()), nb = LeadingNumber(b.c_str());
            if (nb < na) {
                written = MergeLine(b.data(), b.size(), out);
                haveB = false;
            } else {
                written = MergeLine(a.data(), a.size(), out);
                haveA = false;
                if (na == nb)
                    haveB = false;  // the record already cached wins
            }
        } else if (haveA) {
            written = MergeLine(a.data(), a.size(), out);
            haveA = false;
        } else {
            written = MergeLine(b.data(), b.size(), out);
            haveB = false;
        }
    }
    // A failed read is no end of file: the rewrite would lack everything behind it.
    written = !cacheLines.Failed() && !sourceLines.Failed() && written;
    written = writer.Flush() && written;
    CloseHandle(cache);
    written = CloseHandle(temp) && written;
    CloseHandle(src);
    // Whatever either object still held goes out before the files change.
    flush_transition();
    Close();
    source.flush_transition();
    source.Close();
    // The cache is replaced only by a complete new file.
    bool replaced = written && MoveFileExA(tempPath.c_str(), MakeFullPath().c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
        ErrorLogPrintf("%T: Merge: Error %d while writing \"%s\"\n", static_cast<int>(GetLastError()),
                       tempPath.c_str());
        DeleteFileA(tempPath.c_str());
    }
    if (deleteSource)
        source.Delete();
    if (replaced)
        ClipIndexToFile();
    m_mergeOk = replaced;
    return replaced;
}

bool CXOverCacheFile::ClipIndexToFile()
{
    CacheLock lock;
    CXOverCacheIndex index;
    index.folder = GetFolder();
    ArticleRangeList held;
    if (index.LoadFile(PW_CACHE_INDEX_NAME) != DataFileStatus::Read || !index.GetGroup(held, m_server, m_group))
        return true;
    std::string before = held.ToString();
    ArticleNumber first, last;
    bool found = false;
    DataFileStatus status = ReadOwnEnds(first, last, found);
    if (status == DataFileStatus::Unreadable) {
        // Held open by someone (cache files are opened without sharing) is not "no
        // records": the entry stays, or the next refresh would fetch the whole group again.
        return false;
    }
    if (status == DataFileStatus::Absent) {
        held.Clear();
    } else if (found) {
        ClipRanges(held, first, last);
    } else if (first != ArticleNumber(0)) {
        // One record, or a last record too long to find: the start is still known.
        ClipRanges(held, first, ArticleNumber::Max());
    } else if (FileSizeIsZero()) {
        held.Clear();
    } else {
        // Bytes that do not begin with a record: damage this cannot measure; leave it.
        return false;
    }
    if (held.ToString() == before)
        return true;
    if (held.ToString().empty())
        index.RemoveGroup(m_server, m_group);
    else
        index.SetGroup(held, m_server, m_group);
    return index.Save(PW_CACHE_INDEX_NAME);
}

bool CXOverCacheFile::FileSizeIsZero() const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(MakeFullPath().c_str(), GetFileExInfoStandard, &data))
        return false;
    return data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
}

bool CXOverCacheFile::UpdateIndexRanges(const ArticleRangeList& ranges)
{
    if (!m_mergeOk)
        return false;
    CacheLock lock;
    CXOverCacheIndex index;
    index.folder = GetFolder();
    ArticleRangeList held;
    DataFileStatus status = index.LoadFile(PW_CACHE_INDEX_NAME);
    if (status == DataFileStatus::Unreadable) {
        // Saving now would rebuild the index from this one group and lose every other.
        ErrorLogPrintf("%T: UpdateIndexRanges: the cache index in \"%s\" cannot be read; it is left as it is\n",
                       GetFolder().c_str());
        return false;
    }
    bool found = status == DataFileStatus::Read && index.GetGroup(held, m_server, m_group);
    if (!found) {
        ArticleNumber first, last;
        if (GetFirstLast(first, last))
            held.Set(ArticleRange{first, last});
    }
    held.Append(ranges);
    index.SetGroup(held, m_server, m_group);
    return index.Save(PW_CACHE_INDEX_NAME);
}

bool CXOverCacheFile::LoadIndexRanges(ArticleRangeList& ranges)
{
    CacheLock lock;
    CXOverCacheIndex index;
    index.folder = GetFolder();
    bool found = false;
    if (index.load(PW_CACHE_INDEX_NAME)) {
        found = index.GetGroup(ranges, m_server, m_group);
    } else {
        ranges.Clear();
    }
    if (found) {
        // The file may have lost records since they were recorded (trimmed, deleted,
        // replaced by hand): claim only what it still spans.
        ClipIndexToFile();
        ranges.Clear();
        CXOverCacheIndex again;
        again.folder = GetFolder();
        found = again.load(PW_CACHE_INDEX_NAME) && again.GetGroup(ranges, m_server, m_group);
        return found;
    }
    ArticleNumber first, last;
    if (PathExists(MakeFullPath().c_str()) && GetFirstLast(first, last)) {
        ranges.Set(ArticleRange{first, last});
        return true;
    }
    return false;
}

bool CXOverCacheFile::DeleteOldCacheFiles(const std::string& folder, int days)
{
    if (folder.empty())
        return false;
    std::string dir = Paths::AppendPath(folder, "");
    CacheLock lock;
    // Only the cache's own files: the folder may be one the user chose for other things.
    bool ok = DeleteOldFiles(dir.c_str(), "*!!*.txt", days);
    CXOverCacheIndex index;
    index.folder = dir;
    if (index.load(PW_CACHE_INDEX_NAME)) {
        bool changed = false;
        for (auto it = index.entries.begin(); it != index.entries.end();) {
            if (!PathExists((dir + it->first + ".txt").c_str())) {
                it = index.entries.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        if (changed)
            index.Save(PW_CACHE_INDEX_NAME);
    }
    return ok;
}
