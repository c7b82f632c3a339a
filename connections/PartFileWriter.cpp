/*
 * Gathers small writes in one buffer and passes them to the file in large pieces. Create must
 * succeed before Write or Flush can; both end in WriteOut, which records the details of a failure.
 * Close writes the rest, while Abandon and the destructor drop it.
 */
#include "connections/PartFileWriter.h"

#include <cstring>

bool PartFileWriter::Create(const char* path, bool overwrite)
{
    Abandon();
    LastError = 0;
    m_Handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, overwrite ? CREATE_ALWAYS : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_Handle == INVALID_HANDLE_VALUE) {
        LastError = GetLastError();
        return false;
    }
    // Allocated at the first successful open and kept for later files.
    if (!m_Buffer)
        m_Buffer.reset(new char[BufferSize]);
    m_Fill = 0;
    return true;
}

bool PartFileWriter::WriteOut(const char* data, size_t length)
{
    while (length > 0) {
        // One call writes at most 1 GB, so the count always fits a DWORD.
        DWORD chunk = static_cast<DWORD>(length > (1u << 30) ? (1u << 30) : length);
        DWORD written = 0;
        ++WriteCalls;
        BOOL ok = WriteFile(m_Handle, data, chunk, &written, nullptr);
        // A short write that Windows reports as successful is treated as a full disk.
        if (!ok || written != chunk) {
            LastError = ok ? ERROR_DISK_FULL : GetLastError();
            LastAttempted = chunk;
            LastWritten = written;
            return false;
        }
        data += chunk;
        length -= chunk;
    }
    return true;
}

bool PartFileWriter::Write(const char* data, size_t length)
{
    if (!IsOpen())
        return false;
    // With 262,000 bytes held, 144 more fill the buffer exactly and send it out; 145 flush the old
    // bytes first.
    if (m_Fill + length <= BufferSize) {
        std::memcpy(m_Buffer.get() + m_Fill, data, length);
        m_Fill += length;
        if (m_Fill < BufferSize)
            return true;
        return Flush();
    }
    if (!Flush())
        return false;
    // The buffer is empty by now, so writing a large block directly keeps the byte order.
    if (length >= BufferSize)
        return WriteOut(data, length);
    std::memcpy(m_Buffer.get(), data, length);
    m_Fill = length;
    return true;
}

bool PartFileWriter::Flush()
{
    if (!IsOpen())
        return false;
    // Emptied before the write, so a later Flush or Close does not repeat bytes whose write
    // failed.
    size_t fill = m_Fill;
    m_Fill = 0;
    return fill == 0 || WriteOut(m_Buffer.get(), fill);
}

bool PartFileWriter::Close()
{
    if (!IsOpen())
        return true;
    bool ok = Flush();
    ::CloseHandle(m_Handle);
    m_Handle = INVALID_HANDLE_VALUE;
    return ok;
}

void PartFileWriter::Abandon()
{
    m_Fill = 0;
    if (IsOpen()) {
        ::CloseHandle(m_Handle);
        m_Handle = INVALID_HANDLE_VALUE;
    }
}
