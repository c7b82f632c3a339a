#pragma once
// CFastFile: a sequential file with a read buffer of a chosen size, 64-bit positions and a name
// kept as folder plus file name. Reads are served from the buffer (one system read per buffer
// size); writes go straight to the file. The header cache files are built on it.
//
// Open and OpenStored deny all sharing, so a second opener (this program included) fails until
// the first one closes.
#include <cstddef>
#include <cstdint>
#include <string>

class CFastFile {
public:
    explicit CFastFile(uint32_t bufferSize);
    virtual ~CFastFile();
    CFastFile(const CFastFile&) = delete;
    CFastFile& operator=(const CFastFile&) = delete;

    void SetFolder(const char* folder) { m_folder = folder ? folder : ""; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    std::string GetFolder() const { return m_folder; }
    std::string GetName() const { return m_name; }
    // Folder, a "\" unless the folder ends in "\" or "/", and the name; the name alone with an
    // empty folder.
    std::string MakeFullPath() const;

    // Opens with share mode 0 and no security attributes; true when a handle was obtained. A
    // file still open is closed first.
    bool Open(const char* path, uint32_t creationDisposition, uint32_t access, uint32_t flags);
    bool OpenStored(uint32_t creationDisposition, uint32_t access, uint32_t flags);
    // Frees the read buffer; false when no handle was open, else whether the close succeeded.
    bool Close();
    bool IsOpen() const;
    void* GetHandle() const { return m_handle; }

    // Unbuffered writes of a text's bytes (no terminator), or of a block.
    bool Write(const char* text);
    bool Write(const void* bytes, size_t count);

    // Moves the file position of the handle. Seeking this file's own handle also drops what is
    // left in the read buffer, so the next read starts at the new position.
    bool Seek(void* file, int64_t offset, uint32_t moveMethod);
    // Moves this file to a byte position from its start.
    bool Seek(uint64_t position);
    // Current position as the reader sees it (file position less the unread buffered bytes).
    bool Tell(uint64_t& position) const;

    // Reads up to the buffer size from the current position; false when the read fails or reads
    // nothing.
    bool Fill();
    // The next byte; false at the end (byte 26, the Ctrl-Z mark) or when no buffer could be
    // allocated (byte 1).
    bool ReadByte(unsigned char& byte);
    // No unread byte in the buffer and the file position at or beyond the file size.
    bool IsEof() const;
    // One piece delimited by the delimiter into a caller's buffer of size bytes, always
    // terminated: 1 for a piece through the delimiter (or the last piece of the file), 0 for
    // size - 1 bytes without the delimiter (the line goes on), -1 at the end of the file.
    int ReadLineBuf(char* buffer, int size, char delimiter, int* length = nullptr);
    // One line with its LF (and a CR before it) when there is one. A line longer than
    // maxLength bytes is skipped whole and the next line is returned instead, so a damaged
    // file cannot make the reader allocate without bound.
    static const size_t kMaxLine = 1 << 20;
    bool ReadLine(std::string& text, size_t maxLength = kMaxLine);

    // Deletes a file at the new path (its result is not tested), then moves this file there.
    // The stored folder and name stay.
    bool Rename(const char* newPath);
    bool Delete();

protected:
    char* m_buffer;
    uint32_t m_position;
    uint32_t m_fill;
    uint32_t m_bufferSize;
    void* m_handle;
    std::string m_folder;
    std::string m_name;
};

// Deletes the files of a folder matching the pattern whose last write is at least the number of
// whole days ago (folders and system files are left alone; a failed delete is skipped). False
// for an empty folder or one too long to hold a pattern.
bool DeleteOldFiles(const char* folder, const char* pattern, int days);
