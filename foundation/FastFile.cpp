/*
 * Reads a file through one heap buffer and writes straight to its handle. The unread bytes lie
 * between m_position and m_fill, and the handle's own position is at the end of the buffered
 * block, so seeking and telling correct for the difference. Line reading copies from the buffer
 * and goes through ReadByte when it is empty, which allocates it on first use and refills it.
 * Closing frees the buffer but keeps the stored folder and name.
 */
#include "foundation/FastFile.h"

#include <cstring>
#include <new>

#include <windows.h>

#include "foundation/FileBuf.h"
#include "foundation/Kernel32.h"

namespace {

bool IsNoHandle(void* h)
{
    // All bits set is no handle; so is all bits but the lowest, a value a failed open leaves
    // in some callers' hands.
    return h == INVALID_HANDLE_VALUE || h == reinterpret_cast<void*>(~static_cast<uintptr_t>(1)) ||
           h == nullptr;
}

} // namespace

// A size of 0 becomes 1, because a read of zero bytes would look like the end of the file.
CFastFile::CFastFile(uint32_t bufferSize)
    : m_buffer(nullptr), m_position(0), m_fill(0), m_bufferSize(bufferSize ? bufferSize : 1),
      m_handle(INVALID_HANDLE_VALUE)
{
}

CFastFile::~CFastFile()
{
    Close();
    delete[] m_buffer;
}

std::string CFastFile::MakeFullPath() const
{
    if (m_folder.empty())
        return m_name;
    const char last = m_folder.back();
    if (last == '\\' || last == '/')
        return m_folder + m_name;
    return m_folder + "\\" + m_name;
}

bool CFastFile::IsOpen() const
{
    return !IsNoHandle(m_handle);
}

bool CFastFile::Open(const char* path, uint32_t creationDisposition, uint32_t access, uint32_t flags)
{
    if (!path || !*path)
        return false;
    // Closing first also lets the same path be reopened, since a handle opened without sharing
    // would block it. If the new open then fails, no file is open.
    if (IsOpen())
        Close();
    m_position = 0;
    m_fill = 0;
    HANDLE h = CreateFileA(path, access, 0, nullptr, creationDisposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    m_handle = h;
    return true;
}

bool CFastFile::OpenStored(uint32_t creationDisposition, uint32_t access, uint32_t flags)
{
    return Open(MakeFullPath().c_str(), creationDisposition, access, flags);
}

bool CFastFile::Close()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_position = 0;
    m_fill = 0;
    if (IsNoHandle(m_handle))
        return false;
    const bool ok = CloseHandle(m_handle) != FALSE;
    m_handle = INVALID_HANDLE_VALUE;
    return ok;
}

bool CFastFile::Write(const char* text)
{
    if (!text)
        return false;
    return Write(text, std::strlen(text));
}

bool CFastFile::Write(const void* bytes, size_t count)
{
    if (IsNoHandle(m_handle))
        return false;
    // The bytes land at the handle's position, which is ahead of the reader by the unread buffered
    // bytes; seek first when mixing reads and writes.
    return WriteAllToHandle(m_handle, bytes, count);
}

bool CFastFile::Seek(void* file, int64_t offset, uint32_t moveMethod)
{
    uint64_t pos;
    // Example for a relative seek: with 4096 bytes buffered from the start and 100 consumed,
    // moving by 10 becomes 10 - 3996 = -3986 from 4096, which is 110. Another file's handle leaves
    // the buffer alone.
    if (file == m_handle) {
        // Bytes buffered from the old position would otherwise be handed out after the seek.
        if (moveMethod == FILE_CURRENT)
            offset -= static_cast<int64_t>(m_fill - m_position);
        m_position = 0;
        m_fill = 0;
    }
    return gFileKernel32.SetFilePointer64(file, offset, moveMethod, pos);
}

bool CFastFile::Seek(uint64_t position)
{
    return Seek(m_handle, static_cast<int64_t>(position), FILE_BEGIN);
}

bool CFastFile::Tell(uint64_t& position) const
{
    position = 0;
    uint64_t filePos;
    if (!gFileKernel32.SetFilePointer64(m_handle, 0, FILE_CURRENT, filePos))
        return false;
    position = filePos - (m_fill - m_position);
    return true;
}

bool CFastFile::Fill()
{
    // Emptying the buffer first means a failed read leaves no stale bytes to hand out. Fill does
    // not allocate, so it fails until ReadByte has created the buffer.
    m_position = 0;
    m_fill = 0;
    if (!m_buffer || IsNoHandle(m_handle))
        return false;
    DWORD got = 0;
    if (!ReadFile(m_handle, m_buffer, m_bufferSize, &got, nullptr))
        return false;
    m_fill = got;
    return got > 0;
}

bool CFastFile::ReadByte(unsigned char& byte)
{
    if (!m_buffer) {
        m_buffer = new (std::nothrow) char[m_bufferSize];
        if (!m_buffer) {
            byte = 1;
            return false;
        }
        m_position = 0;
        m_fill = 0;
    }
    if (m_position >= m_fill && !Fill()) {
        // 26 can also be a real data byte, so only the return value tells the end.
        byte = 26;
        return false;
    }
    byte = static_cast<unsigned char>(m_buffer[m_position++]);
    return true;
}

bool CFastFile::IsEof() const
{
    if (m_buffer && m_position < m_fill)
        return false;
    uint64_t pos, size;
    // A position or size that cannot be had, as with a closed file, counts as the end, so loops
    // that wait for it stop.
    if (!gFileKernel32.SetFilePointer64(m_handle, 0, FILE_CURRENT, pos) ||
        !gFileKernel32.GetFileSize64(m_handle, size))
        return true;
    return pos >= size;
}

int CFastFile::ReadLineBuf(char* buffer, int size, char delimiter, int* length)
{
    if (IsEof())
        return -1;
    int count = 0;
    // One byte is kept for the terminator. With size 5, "abcdef" and a LF come back as "abcd" with
    // 0, then "ef" and the LF with 1. A size of 1 leaves no room for data and never advances, so
    // callers need at least 2.
    const int limit = size - 1;
    for (;;) {
        if (count >= limit) {
            if (size > 0)
                buffer[count < 0 ? 0 : count] = '\0';
            if (length)
                *length = count;
            return 0;
        }
        if (!m_buffer || m_position >= m_fill) {
            // One byte through the general path refills (or reports the end).
            unsigned char b;
            if (!ReadByte(b)) {
                buffer[count] = '\0';
                if (length)
                    *length = count;
                // Nothing could be read where the size says bytes remain (a failed read):
                // that is the end, not an empty line, or a reader looping to the end of
                // the file would never stop.
                if (count == 0)
                    return -1;
                if (length)
                    *length = count;
                return 1;
            }
            buffer[count++] = static_cast<char>(b);
            if (static_cast<char>(b) == delimiter) {
                buffer[count] = '\0';
                if (length)
                    *length = count;
                return 1;
            }
            continue;
        }
        // Copy straight from the buffer up to the delimiter, the caller's room or the fill.
        uint32_t avail = m_fill - m_position;
        if (avail > static_cast<uint32_t>(limit - count))
            avail = static_cast<uint32_t>(limit - count);
        const char* src = m_buffer + m_position;
        const void* hit = std::memchr(src, static_cast<unsigned char>(delimiter), avail);
        // The delimiter is part of the piece, hence the + 1: found at offset 3, it makes 4 bytes.
        // The cap on avail keeps room for the terminator.
        const uint32_t take = hit ? static_cast<uint32_t>(static_cast<const char*>(hit) - src) + 1 : avail;
        std::memcpy(buffer + count, src, take);
        count += static_cast<int>(take);
        m_position += take;
        if (hit) {
            buffer[count] = '\0';
            if (length)
                *length = count;
            return 1;
        }
    }
}

bool CFastFile::ReadLine(std::string& text, size_t maxLength)
{
    text.clear();
    char piece[1024];
    int len = 0;
    int r = ReadLineBuf(piece, sizeof(piece), '\n', &len);
    if (r == -1)
        return false;
    bool skipping = false;
    for (;;) {
        // Appending by length keeps zero bytes inside a line. The limit is tested after each
        // piece, so text exceeds maxLength by at most 1023 bytes before it is dropped.
        if (!skipping)
            text.append(piece, static_cast<size_t>(len));
        if (text.size() > maxLength) {
            // A damaged file's LF-free run: read past it rather than into memory.
            text.clear();
            skipping = true;
        }
        if (r != 0) {
            if (!skipping)
                return true;
            skipping = false;   // the over-long line ended; the next one counts
        }
        r = ReadLineBuf(piece, sizeof(piece), '\n', &len);
        // A last line of exactly 1023 bytes without a LF arrives as an unfinished piece followed
        // by the end, and is still returned here.
        if (r == -1)
            return !skipping && !text.empty();
    }
}

bool CFastFile::Rename(const char* newPath)
{
    if (!newPath || !*newPath)
        return false;
    // MoveFileA does not replace an existing file, so the target is removed first. This file must
    // be closed by now, because its unshared handle would block the move.
    DeleteFileA(newPath);
    return MoveFileA(MakeFullPath().c_str(), newPath) != FALSE;
}

bool CFastFile::Delete()
{
    return DeleteFileA(MakeFullPath().c_str()) != FALSE;
}

bool DeleteOldFiles(const char* folder, const char* pattern, int days)
{
    if (!folder || !*folder)
        return false;
    std::string dir = folder;
    // With MAX_PATH at 260, a folder of 252 characters passes and one of 253 is refused.
    if (dir.size() + 7 >= MAX_PATH)
        return false;
    if (dir.back() != '\\' && dir.back() != '/')
        dir += '\\';

    FILETIME nowFt;
    GetSystemTimeAsFileTime(&nowFt);
    const uint64_t now = (static_cast<uint64_t>(nowFt.dwHighDateTime) << 32) | nowFt.dwLowDateTime;
    // File times count 100-nanosecond ticks in UTC: 86,400 seconds times 10,000,000. Division
    // drops part days, so a file written 36 hours ago is 1 day old and stays when days is 2.
    const uint64_t ticksPerDay = 864000000000ull;

    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((dir + (pattern ? pattern : "")).c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    do {
        // In a do-while loop, continue goes to the condition, so the search still moves on to the
        // next entry.
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM))
            continue;
        const uint64_t written = (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) |
                                 fd.ftLastWriteTime.dwLowDateTime;
        // A file stamped in the future is zero days old.
        const uint64_t age = now > written ? (now - written) / ticksPerDay : 0;
        // A negative days counts as 0, which matches files of any age.
        if (age >= static_cast<uint64_t>(days < 0 ? 0 : days))
            DeleteFileA((dir + fd.cFileName).c_str());
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return true;
}
