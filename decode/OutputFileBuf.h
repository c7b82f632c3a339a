#pragma once
// Buffered output file of the decoders, the download history and the queue files.
// Every write, flush, seek and close is checked: a failure (a full disk) sticks, so the
// owner can tell a complete file from a partial one.
#include <cstdint>
#include <cstdio>
#include <string>

class OutputFileBuf {
public:
    static const uint32_t kCapacity = 0x20000;

    OutputFileBuf();
    ~OutputFileBuf();
    OutputFileBuf(const OutputFileBuf&) = delete;
    OutputFileBuf& operator=(const OutputFileBuf&) = delete;

    // Opens path for writing (mode "wb", an existing file is truncated).
    bool Open(const char* path);
    // Takes a stream the caller opened; false when the buffer cannot be had.
    bool Attach(FILE* stream);

    bool Write(const void* bytes, size_t count);
    bool Flush();
    bool WriteString(const char* text);
    bool WriteU32(uint32_t value);
    bool WriteNumberLine(int32_t value);
    bool WriteLine(const char* text);
    bool WriteFill(size_t count, uint8_t value);
    // Moves the write position to a byte offset from the start (buffered bytes are
    // written first); writing past the end leaves zero bytes in between.
    bool Seek(uint64_t position);

    // Flushes and closes; false when this or any earlier write, flush or seek failed.
    bool Close();

    bool IsOpen() const { return m_stream != nullptr; }
    // True once any write, flush, seek or close has failed since the file was opened.
    bool Failed() const { return m_failed; }
    // A write made past this object (straight to Stream()) failed: Close() reports it.
    void SetFailed() { m_failed = true; }
    const std::string& Path() const { return m_path; }
    FILE* Stream() const { return m_stream; }

private:
    bool AllocateBuffer();
    bool RefuseAfterStop();

    std::string m_path;
    FILE* m_stream = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_used = 0;
    uint32_t m_capacity = kCapacity;
    bool m_failed = false;
};
