#pragma once
// The part file an article job writes, through one buffer per connection: an article
// arrives as thousands of short lines, and one WriteFile per line costs more than the
// network. The buffer goes out when full and when the article ends; a write that fails
// there is the article's write failure, with the Windows error and the byte counts.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PartFileWriter {
public:
    enum : size_t { BufferSize = 256 * 1024 };

    PartFileWriter() = default;
    ~PartFileWriter() { Abandon(); }
    PartFileWriter(const PartFileWriter&) = delete;
    PartFileWriter& operator=(const PartFileWriter&) = delete;

    // CreateFileA with write access and no sharing: CREATE_ALWAYS when overwrite, else
    // CREATE_NEW (fails when the file exists). False with the Windows error in LastError.
    bool Create(const char* path, bool overwrite);
    bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE; }
    // Appends the bytes; false when a write of the buffer failed (see LastError).
    bool Write(const char* data, size_t length);
    // Writes out what is buffered.
    bool Flush();
    // Flushes and closes; false when the flush failed (the handle is closed anyway).
    // Nothing open: true.
    bool Close();
    // Closes without writing what is buffered (the caller destroys the file).
    void Abandon();

    // The last failed write: Windows error, bytes attempted and bytes written.
    DWORD LastError = 0;
    size_t LastAttempted = 0;
    size_t LastWritten = 0;
    // WriteFile calls since construction (for measurements).
    uint64_t WriteCalls = 0;

private:
    bool WriteOut(const char* data, size_t length);

    HANDLE m_Handle = INVALID_HANDLE_VALUE;
    std::unique_ptr<char[]> m_Buffer;
    size_t m_Fill = 0;
};
