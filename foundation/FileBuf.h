#pragma once
// FileBuf: the record conventions of the program's own data files.
//
// Reading: the whole file is read into memory in one call, followed by one NUL byte, and taken
// apart in place with a cursor; the texts the readers return point into that buffer and stay
// valid until it is freed or reloaded. Writing: pieces go straight to a Win32 file handle.
//
// Encodings: a 4-byte value is little-endian; a length-prefixed string is a 4-byte length N and
// exactly N bytes without a terminator; a number line is an optional "-", digits and the rest of
// the line through CR LF; a line ends at CR LF (a lone CR or LF belongs to the line); a header
// line goes on over a CR LF that is followed by a TAB or a blank.
//
// Every operation reports failure by its result; a reader at the end of the data returns false
// with empty results and leaves the cursor where it was. A NUL byte inside the data ends the text
// for the line readers for good.
#include <cstddef>
#include <cstdint>
#include <string>

// The 4-byte value encoding on raw bytes.
inline uint32_t GetU32LE(const void* bytes)
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline void PutU32LE(void* bytes, uint32_t value)
{
    unsigned char* b = static_cast<unsigned char*>(bytes);
    b[0] = static_cast<unsigned char>(value);
    b[1] = static_cast<unsigned char>(value >> 8);
    b[2] = static_cast<unsigned char>(value >> 16);
    b[3] = static_cast<unsigned char>(value >> 24);
}

// Writes every byte to a Win32 file handle (in pieces of at most 1 GiB); false on a failed or
// short write.
bool WriteAllToHandle(void* handle, const void* bytes, size_t count);

class FileBuf {
public:
    FileBuf();
    virtual ~FileBuf();
    FileBuf(const FileBuf&) = delete;
    FileBuf& operator=(const FileBuf&) = delete;

    // Reads the whole file (share read, existing only). Files too large to hold in one buffer
    // (4 GiB - 1 bytes and more) are refused with ERROR_FILE_TOO_LARGE as the last error, and a
    // buffer that cannot be allocated with ERROR_NOT_ENOUGH_MEMORY; nothing is allocated from a
    // size that does not fit.
    bool Load(const char* path);
    // Frees the read buffer; cursor, buffer and size become zero.
    void FreeBuffer();

    // Opens the path for writing (GENERIC_WRITE, the given share mode and creation disposition,
    // normal attributes). The program passes share mode 0 and CREATE_ALWAYS.
    bool Create(const char* path, uint32_t shareMode, uint32_t creationDisposition);
    // True at once without a handle; false when closing fails (the handle stays).
    bool Close();

    bool Write(const void* bytes, size_t count);
    // The text up to its first CR, LF or NUL, then CR LF; a null text writes only CR LF.
    bool WriteLine(const char* text);
    bool WriteU32(uint32_t value);
    // A length-prefixed string; a null text counts as empty.
    bool WriteString(const char* text);
    bool WriteString(const char* text, uint32_t length);
    // The value as a decimal number line ("%d\r\n").
    bool WriteNumberLine(int64_t value);

    // Readers. Results point into the read buffer.
    bool ReadU32(uint32_t& value);
    bool ReadBytes(void* destination, size_t n);
    // A number line; the value wraps like a 32-bit integer when the digits run over.
    bool ReadInt(int& value);
    bool ReadInt64(int64_t& value);
    bool ReadLine(const char*& line, size_t& length);
    bool ReadHeaderLine(const char*& line, size_t& length);
    bool ReadString(const char*& text, uint32_t& length);

    const std::string& GetPath() const { return m_path; }
    // The loaded bytes (followed by a NUL) and their number.
    const char* GetData() const { return m_buffer; }
    size_t GetSize() const { return m_size; }
    const char* GetCursor() const { return m_cursor; }
    size_t GetRemaining() const { return m_buffer ? static_cast<size_t>(m_buffer + m_size - m_cursor) : 0; }
    bool IsOpen() const;

private:
    bool ReadLineImpl(const char*& line, size_t& length, bool folded);
    bool ReadNumber(uint64_t& magnitude, bool& negative);

    std::string m_path;
    char* m_cursor;
    char* m_buffer;
    size_t m_size;
    void* m_handle;
};
