/*
 * Serves a file from one reusable block, by peeking, by handing out buffered spans or by copying
 * lines. Every reader refills through Fill once m_index reaches m_size, and Seek moves within the
 * block when it can. While the file is open, its own position matches m_bufferStart + m_size,
 * which keeps both kinds of seek consistent.
 */
#include "decode/MimeStream.h"
#include "decode/DecodeServices.h"
#include "foundation/ByteSearch.h"
#include "foundation/StreamSeek.h"

#include <cstring>

namespace {

const size_t kBlock = 0x40000;

} // namespace

MimeStream::MimeStream() = default;

MimeStream::~MimeStream()
{
    Close();
}

bool MimeStream::Open(const char* path)
{
    Close();
    if (!path) return false;
    m_file = fopen(path, "rb");
    if (!m_file) return false;
    // Not zero-filled: every byte handed out was read first.
    if (!m_buffer) m_buffer.reset(new char[kBlock]);
    m_bufferStart = 0;
    m_index = m_size = 0;
    m_eof = m_readFailed = false;
    return true;
}

// Leaves m_readFailed alone, so a read error stays recorded until the next Open.
void MimeStream::Close()
{
    if (m_file) fclose(m_file);
    m_file = nullptr;
    m_index = m_size = 0;
    m_bufferStart = 0;
}

bool MimeStream::Fill()
{
    if (!m_file || m_eof) return false;
    // Must add the old m_size before the read replaces it: a full first block moves the start from
    // 0 to 262144.
    m_bufferStart += m_size;
    m_index = 0;
    m_size = DecodeReadPart(m_buffer.get(), kBlock, m_file);
    if (m_size == 0) {
        if (ferror(m_file)) m_readFailed = true;
        m_eof = true;
        return false;
    }
    return true;
}

int MimeStream::Peek()
{
    if (m_index >= m_size && !Fill()) return -1;
    return static_cast<unsigned char>(m_buffer[m_index]);
}

// Lends the unread bytes without consuming them; the pointer is good only until the next refill.
bool MimeStream::Buffered(const char*& data, size_t& size)
{
    data = nullptr;
    size = 0;
    if (m_index >= m_size && !Fill()) return false;
    data = m_buffer.get() + m_index;
    size = m_size - m_index;
    return true;
}

bool MimeStream::Seek(uint64_t position)
{
    if (!m_file) return false;
    // Stepping back over the line just read stays inside the buffer.
    if (position >= m_bufferStart && position <= m_bufferStart + m_size) {
        m_index = static_cast<size_t>(position - m_bufferStart);
        return true;
    }
    if (StreamSeek64(m_file, static_cast<int64_t>(position), SEEK_SET) != 0) return false;
    m_bufferStart = position;
    m_index = m_size = 0;
    // Without this, Fill would refuse to read again after the end had been reached.
    m_eof = false;
    return true;
}

// A line longer than the room comes back in parts, with no '\n' on the unfinished ones.
bool MimeStream::ReadLine(char* buffer, size_t capacity, size_t& length)
{
    length = 0;
    if (!buffer || capacity == 0) return false;
    buffer[0] = 0;
    if (capacity == 1) return false;
    const size_t room = capacity - 1;
    while (length < room) {
        if (m_index >= m_size && !Fill()) break;
        const char* start = m_buffer.get() + m_index;
        size_t available = m_size - m_index;
        if (available > room - length) available = room - length;
        const char* lf = FindByte(start, available, '\n');
        const size_t take = lf ? static_cast<size_t>(lf - start) + 1 : available;
        memcpy(buffer + length, start, take);
        length += take;
        m_index += take;
        if (lf) {
            // Tests the copied bytes, not the block, so a CR LF pair split between two blocks is
            // still joined.
            if (length >= 2 && buffer[length - 2] == '\r') {
                buffer[length - 2] = '\n';
                --length;
            }
            buffer[length] = 0;
            return true;
        }
    }
    // A CR that filled the line while its LF waits: the pair is one line end.
    if (length > 0 && buffer[length - 1] == '\r' && Peek() == '\n') {
        ++m_index;
        buffer[length - 1] = '\n';
    }
    buffer[length] = 0;
    return length > 0;
}
