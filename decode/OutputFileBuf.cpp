/*
 * Collects small writes in one memory block and passes them to an unbuffered C stream when the
 * block fills, on a seek or at close. The formatting methods all go through Write, which also
 * sends large blocks straight to the stream. A single failure flag is cleared by Open and Attach
 * and otherwise stays set, so the result of Close covers the file's whole life. A requested stop
 * sets the same flag and discards what is buffered.
 */
#include "decode/OutputFileBuf.h"
#include "decode/DecodeStop.h"
#include "foundation/StreamSeek.h"

#include <cstdlib>
#include <cstring>
#include <new>

OutputFileBuf::OutputFileBuf()
{
    m_buffer = static_cast<uint8_t*>(malloc(m_capacity));
}

// Close comes first because its flush still reads the buffer.
OutputFileBuf::~OutputFileBuf()
{
    Close();
    free(m_buffer);
}

// Tries again when the constructor's allocation failed, and discards any count left from the
// previous file.
bool OutputFileBuf::AllocateBuffer()
{
    if (!m_buffer)
        m_buffer = static_cast<uint8_t*>(malloc(m_capacity));
    m_used = 0;
    return m_buffer != nullptr;
}

bool OutputFileBuf::Open(const char* path)
{
    Close();
    m_path = path ? path : "";
    // Reset after Close(), which may have set it for the previous file.
    m_failed = false;
    if (!path)
        return false;
    m_stream = fopen(path, "wb");
    if (!m_stream)
        return false;
    // Our own buffer is the only one: the stream writes each block straight through.
    setvbuf(m_stream, nullptr, _IONBF, 0);
    return AllocateBuffer();
}

// The stream must not have been read or written yet, as setvbuf is only valid before other
// operations. Close() closes it like one opened here.
bool OutputFileBuf::Attach(FILE* stream)
{
    Close();
    m_path.clear();
    m_failed = false;
    m_stream = stream;
    if (m_stream)
        setvbuf(m_stream, nullptr, _IONBF, 0);
    return AllocateBuffer();
}

// False also when nothing is buffered, which is no failure; callers in this class test m_used
// first.
bool OutputFileBuf::Flush()
{
    if (!m_stream || m_used == 0)
        return false;
    if (RefuseAfterStop())
        return false;
    const size_t n = fwrite(m_buffer, 1, m_used, m_stream);
    const bool ok = n == m_used;
    // Emptied even after a failed write, so Write always finds room again and its loop ends.
    m_used = 0;
    if (!ok)
        m_failed = true;
    return ok;
}

// A decode asked to stop writes nothing more: the write fails like a full disk, so the
// decoder removes the unfinished file and keeps the parts.
bool OutputFileBuf::RefuseAfterStop()
{
    if (!DecodeStopRequested())
        return false;
    m_failed = true;
    // With nothing buffered, Close() has no bytes left to write and just reports the failure.
    m_used = 0;
    return true;
}

bool OutputFileBuf::Write(const void* bytes, size_t count)
{
    if (!m_stream)
        return false;
    if (RefuseAfterStop())
        return false;
    if (!m_buffer) {
        const bool ok = fwrite(bytes, 1, count, m_stream) == count;
        if (!ok)
            m_failed = true;
        return ok;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    bool ok = true;
    while (count > 0) {
        // Large blocks skip the copy once the buffer is empty.
        if (m_used == 0 && count >= m_capacity) {
            // With a capacity of 131072 and 300000 bytes to write, 262144 go out directly and the
            // last 37856 are copied into the buffer.
            const size_t whole = count - count % m_capacity;
            if (fwrite(p, 1, whole, m_stream) != whole) {
                m_failed = true;
                ok = false;
            }
            p += whole;
            count -= whole;
            continue;
        }
        const size_t room = m_capacity - m_used;
        const size_t n = count < room ? count : room;
        memcpy(m_buffer + m_used, p, n);
        m_used += uint32_t(n);
        p += n;
        count -= n;
        if (m_used == m_capacity && !Flush())
            ok = false;
    }
    // An earlier failure makes later writes report false too, even when their own bytes went out.
    return ok && !m_failed;
}

// Stored as a four-byte length and then the characters, with no terminator; null is stored as
// length 0.
bool OutputFileBuf::WriteString(const char* text)
{
    const uint32_t len = text ? uint32_t(strlen(text)) : 0;
    bool ok = WriteU32(len);
    if (len)
        ok = Write(text, len) && ok;
    return ok;
}

// Low byte first whatever the machine's byte order: 0x01020304 is written as 04 03 02 01.
bool OutputFileBuf::WriteU32(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Write(b, 4);
}

bool OutputFileBuf::WriteNumberLine(int32_t value)
{
    char text[128];
    const int n = snprintf(text, sizeof text, "%d\r\n", int(value));
    return Write(text, size_t(n));
}

// Cuts at the first CR or LF, so one call gives exactly one line: "ab\r\ncd" is written as "ab"
// and CR LF.
bool OutputFileBuf::WriteLine(const char* text)
{
    size_t n = 0;
    if (text)
        while (text[n] && text[n] != '\r' && text[n] != '\n')
            ++n;
    bool ok = n ? Write(text, n) : true;
    return Write("\r\n", 2) && ok;
}

bool OutputFileBuf::WriteFill(size_t count, uint8_t value)
{
    uint8_t block[1024];
    memset(block, value, sizeof block);
    bool ok = true;
    while (count >= sizeof block) {
        // Write stands before the && so that it runs even after an earlier block failed.
        ok = Write(block, sizeof block) && ok;
        count -= sizeof block;
    }
    if (count)
        ok = Write(block, count) && ok;
    return ok;
}

bool OutputFileBuf::Seek(uint64_t position)
{
    if (!m_stream)
        return false;
    // The buffered bytes belong at the old position and must go out before the stream moves.
    if (m_used)
        Flush();
    if (StreamSeek64(m_stream, int64_t(position), SEEK_SET) != 0)
        m_failed = true;
    return !m_failed;
}

bool OutputFileBuf::Close()
{
    if (m_stream) {
        if (m_used)
            Flush();
        if (fflush(m_stream) != 0)
            m_failed = true;
        if (fclose(m_stream) != 0)
            m_failed = true;
        m_stream = nullptr;
        m_used = 0;
        return !m_failed;
    }
    // A repeated Close() gives the same answer as the first.
    return !m_failed;
}
