/*
 * Reading and writing are two separate halves of one object. Load fills m_buffer, and the readers
 * parse it by moving m_cursor; Create opens m_handle, and the writers send their bytes there
 * through Write without buffering. Load closes its own file handle before it returns, so it never
 * touches m_handle. Both halves store their path in m_path, which therefore names the path given
 * last, even when opening it failed.
 */
#include "foundation/FileBuf.h"

#include <cstring>
#include <new>

#include <windows.h>

namespace {

// Larger files cannot be read by one ReadFile call, and their size plus the terminator would not
// fit the 32-bit counts the data files use anyway.
const uint64_t kMaxLoadSize = 0xFFFFFFFEull;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool WriteAllToHandle(void* handle, const void* bytes, size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        // WriteFile takes a 32-bit count, so a larger size_t is cut up: 2.5 GiB goes out as 1, 1
        // and 0.5 GiB. A count of 0 never enters the loop and succeeds. Pieces written before a
        // failure stay in the file.
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(handle, p, chunk, &written, nullptr) || written != chunk)
            return false;
        p += chunk;
        count -= chunk;
    }
    return true;
}

FileBuf::FileBuf() : m_cursor(nullptr), m_buffer(nullptr), m_size(0), m_handle(INVALID_HANDLE_VALUE) {}

FileBuf::~FileBuf()
{
    FreeBuffer();
    Close();
}

bool FileBuf::IsOpen() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

void FileBuf::FreeBuffer()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_cursor = nullptr;
    m_size = 0;
}

bool FileBuf::Load(const char* path)
{
    if (!path || !*path)
        return false;
    m_path = path;
    // The old buffer goes before the file is opened, so after a failed Load the object is empty,
    // with GetRemaining at 0, and does not still show the previous file.
    FreeBuffer();

    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;

    // The full 64-bit size decides: taking only its low half would allocate a few bytes for a
    // file of 4 GiB and some, and silently read the wrong amount.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        // CloseHandle may change the last error, so the code that explains the failure is saved
        // and put back around it.
        const DWORD err = GetLastError();
        CloseHandle(h);
        SetLastError(err);
        return false;
    }
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxLoadSize) {
        CloseHandle(h);
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    const DWORD want = static_cast<DWORD>(size.QuadPart);
    // The extra byte holds the NUL. With want at most 0xFFFFFFFE the sum is at most 0xFFFFFFFF,
    // which fits even a 32-bit size_t.
    char* buffer = new (std::nothrow) char[static_cast<size_t>(want) + 1];
    if (!buffer) {
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }

    // One call normally reads everything; go on while a short read still delivers bytes.
    DWORD total = 0;
    while (total < want) {
        DWORD got = 0;
        if (!ReadFile(h, buffer + total, want - total, &got, nullptr)) {
            const DWORD err = GetLastError();
            CloseHandle(h);
            delete[] buffer;
            SetLastError(err);
            return false;
        }
        // A successful read of 0 bytes means end of file, for instance when the file is shorter
        // than its size said. That is no error: total, not want, becomes the size and places the
        // NUL.
        if (got == 0)
            break;
        total += got;
    }
    CloseHandle(h);
    buffer[total] = '\0';
    m_buffer = buffer;
    m_cursor = buffer;
    m_size = total;
    return true;
}

bool FileBuf::Create(const char* path, uint32_t shareMode, uint32_t creationDisposition)
{
    if (!path || !*path)
        return false;
    m_path = path;
    // A file still open from an earlier Create is closed first; opened with share mode 0, it would
    // block opening the same path again.
    Close();
    HANDLE h = CreateFileA(path, GENERIC_WRITE, shareMode, nullptr, creationDisposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    m_handle = h;
    return true;
}

bool FileBuf::Close()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return true;
    if (!CloseHandle(m_handle))
        return false;
    m_handle = INVALID_HANDLE_VALUE;
    return true;
}

bool FileBuf::Write(const void* bytes, size_t count)
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    return WriteAllToHandle(m_handle, bytes, count);
}

bool FileBuf::WriteLine(const char* text)
{
    size_t len = 0;
    if (text)
        len = std::strcspn(text, "\r\n");
    const bool ok = Write(text ? text : "", len);
    // Write stands left of the &&, so the CR LF is attempted even when the text failed; the result
    // is true only if both went out.
    return Write("\r\n", 2) && ok;
}

bool FileBuf::WriteU32(uint32_t value)
{
    unsigned char b[4];
    PutU32LE(b, value);
    return Write(b, sizeof(b));
}

bool FileBuf::WriteString(const char* text)
{
    return WriteString(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

bool FileBuf::WriteString(const char* text, uint32_t length)
{
    if (!text)
        length = 0;
    // The prefix goes out first, so a failure in the text leaves a length in the file without its
    // bytes. The caller's length is used as given: text must hold that many bytes, and NULs among
    // them are written too.
    if (!WriteU32(length))
        return false;
    return length == 0 || Write(text, length);
}

bool FileBuf::WriteNumberLine(int64_t value)
{
    char text[32];
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest int64_t, whose magnitude
    // 9223372036854775808 has no positive int64_t.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The line is built backwards from the end of the array: -42 stores LF, CR, 2, 4, "-" and
    // writes 5 bytes. The longest value needs 22 of the 32 bytes.
    char* p = text + sizeof(text);
    *--p = '\n';
    *--p = '\r';
    // The test comes last so that 0 still yields one digit.
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--p = '-';
    return Write(p, static_cast<size_t>(text + sizeof(text) - p));
}

bool FileBuf::ReadU32(uint32_t& value)
{
    value = 0;
    if (GetRemaining() < 4)
        return false;
    value = GetU32LE(m_cursor);
    m_cursor += 4;
    return true;
}

bool FileBuf::ReadBytes(void* destination, size_t n)
{
    if (GetRemaining() < n)
        return false;
    // A count of 0 succeeds even with nothing loaded, when m_cursor is null; memcpy must not get a
    // null pointer even for 0 bytes.
    if (n)
        std::memcpy(destination, m_cursor, n);
    m_cursor += n;
    return true;
}

bool FileBuf::ReadNumber(uint64_t& magnitude, bool& negative)
{
    magnitude = 0;
    negative = false;
    if (GetRemaining() == 0)
        return false;
    // Scanning with a local pointer keeps m_cursor in place when no digit is found.
    char* p = m_cursor;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // The buffer's terminating NUL stops every scan below at the end of the data.
    if (!IsDigit(*p))
        return false;
    while (IsDigit(*p))
        magnitude = magnitude * 10 + static_cast<uint64_t>(*p++ - '0');
    // The rest of the line is dropped: "-12ab" CR LF "7" gives 12, negative, and leaves the cursor
    // on the 7. Unlike in the line readers, a lone CR ends the line here.
    while (*p && *p != '\r')
        ++p;
    if (*p == '\r') {
        ++p;
        if (*p == '\n')
            ++p;
    }
    m_cursor = p;
    return true;
}

bool FileBuf::ReadInt(int& value)
{
    uint64_t magnitude;
    bool negative;
    value = 0;
    if (!ReadNumber(magnitude, negative))
        return false;
    // Only the low 32 bits count: 4294967297 reads as 1, and 4294967295 as -1.
    uint32_t v = static_cast<uint32_t>(magnitude);
    if (negative)
        v = 0u - v;
    value = static_cast<int>(v);
    return true;
}

bool FileBuf::ReadInt64(int64_t& value)
{
    uint64_t magnitude;
    bool negative;
    value = 0;
    if (!ReadNumber(magnitude, negative))
        return false;
    if (negative)
        magnitude = 0 - magnitude;
    value = static_cast<int64_t>(magnitude);
    return true;
}

bool FileBuf::ReadLineImpl(const char*& line, size_t& length, bool folded)
{
    line = nullptr;
    length = 0;
    if (GetRemaining() == 0 || *m_cursor == '\0')
        return false;
    char* start = m_cursor;
    char* p = start;
    for (;;) {
        if (*p == '\0')
            break;
        // Looking ahead stays inside the buffer: p[1] is read only after a CR and p[2] only after
        // an LF, so neither passes the terminating NUL.
        if (p[0] == '\r' && p[1] == '\n') {
            if (folded && (p[2] == '\t' || p[2] == ' ')) {
                // The fold stays in the result: "A: x" CR LF " y" comes back as one line of 8
                // bytes, CR LF included.
                p += 2;
                continue;
            }
            break;
        }
        ++p;
    }
    line = start;
    length = static_cast<size_t>(p - start);
    // A last line without CR LF leaves the cursor on the NUL, where the next call returns false.
    // An empty line returns true with length 0, which tells it from the end.
    m_cursor = (*p == '\0') ? p : p + 2;
    return true;
}

bool FileBuf::ReadLine(const char*& line, size_t& length)
{
    return ReadLineImpl(line, length, false);
}

bool FileBuf::ReadHeaderLine(const char*& line, size_t& length)
{
    return ReadLineImpl(line, length, true);
}

bool FileBuf::ReadString(const char*& text, uint32_t& length)
{
    text = nullptr;
    length = 0;
    if (GetRemaining() < 4)
        return false;
    const uint32_t n = GetU32LE(m_cursor);
    // Subtracting the 4 bytes already checked for cannot wrap, whereas 4 + n could in 32 bits when
    // a damaged length is near 0xFFFFFFFF.
    if (n > GetRemaining() - 4)
        return false;
    text = m_cursor + 4;
    length = n;
    m_cursor += 4 + static_cast<size_t>(n);
    return true;
}
