/*
 * Writes and reads 32-bit little-endian values and strings stored as such a length followed by
 * their bytes. Both string readers take the length first, refuse one the stream cannot hold, and
 * then demand the full byte count. After a failure the stream position is not put back, so a
 * length already read stays consumed.
 */
#include "foundation/StreamRecords.h"

#include "foundation/FileBuf.h"
#include "foundation/StreamSeek.h"

#include <cstring>
#include <new>

namespace {

bool ReadLength(FILE* stream, uint32_t& value)
{
    unsigned char b[4];
    value = 0;
    if (!stream || std::fread(b, 1, sizeof(b), stream) != sizeof(b))
        return false;
    value = GetU32LE(b);
    return true;
}

// Whether the stream still holds len bytes. A hostile length in a damaged file would otherwise
// allocate up to 4 GiB before the short read shows it; streams that cannot tell their size are
// given the benefit of the doubt.
bool StreamHolds(FILE* stream, uint32_t len)
{
    const long long here = StreamTell64(stream);
    if (here < 0 || StreamSeek64(stream, 0, SEEK_END) != 0)
        return true;
    const long long end = StreamTell64(stream);
    // The position goes back to just after the length, where the caller's read of the string
    // begins.
    StreamSeek64(stream, here, SEEK_SET);
    return end < 0 || end - here >= static_cast<long long>(len);
}

} // namespace

bool WriteU32ToStream(FILE* stream, uint32_t value)
{
    unsigned char b[4];
    PutU32LE(b, value);
    if (stream)
        std::fwrite(b, 1, sizeof(b), stream);
    return true;
}

uint32_t ReadU32FromStream(FILE* stream)
{
    uint32_t v;
    return ReadLength(stream, v) ? v : 0;
}

bool WriteStringToStream(FILE* stream, const char* text)
{
    const uint32_t len = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    WriteU32ToStream(stream, len);
    if (stream && len)
        std::fwrite(text, 1, len, stream);
    return true;
}

char* ReadStringFromStream(FILE* stream)
{
    uint32_t len;
    // 0xFFFFFFFF is refused because len + 1 for the NUL would wrap to 0 where size_t is 32 bits.
    if (!ReadLength(stream, len) || len == 0 || len == 0xFFFFFFFFu || !StreamHolds(stream, len))
        return nullptr;
    char* text = new (std::nothrow) char[static_cast<size_t>(len) + 1];
    if (!text)
        return nullptr;
    if (std::fread(text, 1, len, stream) != len) {
        delete[] text;
        return nullptr;
    }
    text[len] = '\0';
    return text;
}

bool ReadStringFromStream(FILE* stream, std::string& text)
{
    text.clear();
    uint32_t len;
    if (!ReadLength(stream, len) || len == 0xFFFFFFFFu)
        return false;
    if (len == 0)
        return true;
    if (!StreamHolds(stream, len))
        return false;
    char* p = new (std::nothrow) char[len];
    if (!p)
        return false;
    const bool ok = std::fread(p, 1, len, stream) == len;
    // Assigned by length, so NUL bytes inside the record survive; on a short read text stays empty
    // from the clear above.
    if (ok)
        text.assign(p, len);
    delete[] p;
    return ok;
}
