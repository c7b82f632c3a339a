#pragma once
// The stored article as the MIME decoder reads it: a buffered binary reader that hands
// out lines with a CR LF line end turned into LF (a 0x1A byte and LF-only lines are data
// like any other), with byte positions to step back to. Plain C++ over the C run-time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class MimeStream {
public:
    MimeStream();
    ~MimeStream();
    MimeStream(const MimeStream&) = delete;
    MimeStream& operator=(const MimeStream&) = delete;

    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The next byte without consuming it; -1 at the end.
    int Peek();
    // Byte position of the next read, and going back (or forward) to one.
    uint64_t Tell() const { return m_bufferStart + m_index; }
    bool Seek(uint64_t position);

    // One line as fgets reads it: at most capacity - 1 bytes, through the LF when it comes
    // first; always terminated. CR LF arrives as LF. False at the end (nothing read); a
    // read error ends the stream too and is remembered.
    bool ReadLine(char* buffer, size_t capacity, size_t& length);
    bool ReadFailed() const { return m_readFailed; }

    // The bytes read ahead and not yet handed out, the buffer filled first when it is
    // empty; false at the end. A caller that takes whole lines from here passes them with
    // Skip(n), n at most the size given; a line cut by the buffer's end is left to ReadLine.
    bool Buffered(const char*& data, size_t& size);
    void Skip(size_t n) { m_index += n; }

private:
    bool Fill();

    FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    uint64_t m_bufferStart = 0;  // file position of m_buffer[0]
    size_t m_index = 0;          // next byte in the buffer
    size_t m_size = 0;           // bytes in the buffer
    bool m_eof = false;
    bool m_readFailed = false;
};
