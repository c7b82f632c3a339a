#pragma once
// Kernel32: the 64-bit file-position, file-size, disk-space and memory-status functions of the
// system library, bound at run time. Older systems lack some of them; each operation then falls
// back to the classic call, so the callers never need to know which one answered.
#include <cstdint>

struct _MEMORYSTATUSEX;

class Kernel32 {
public:
    // Looks the four names up in the already loaded "kernel32.dll".
    Kernel32();
    virtual ~Kernel32() {}

    // Free bytes available to the caller on the volume of the root path; false for a null or
    // empty path or when the system call fails.
    bool GetDiskFreeSpace64(const char* rootPath, uint64_t& freeBytes) const;
    // Moves the file pointer; the new position on success.
    bool SetFilePointer64(void* handle, int64_t distance, uint32_t moveMethod, uint64_t& newPosition) const;
    bool GetFileSize64(void* handle, uint64_t& size) const;
    // Fills the extended memory status; false when the system lacks it. The record's length
    // field is set here.
    bool GlobalMemoryStatus64(_MEMORYSTATUSEX* status) const;

    // The entry points, null when the system does not offer them (tests clear them to take the
    // fallback paths).
    void* m_pGetDiskFreeSpaceExA;
    void* m_pSetFilePointerEx;
    void* m_pGetFileSizeEx;
    void* m_pGlobalMemoryStatusEx;
};

// The program-wide wrappers: file sizes and positions (buffered line reader, header cache),
// free disk space, and memory status. Only read after start.
extern Kernel32 gFileKernel32;
extern Kernel32 gDiskKernel32;
extern Kernel32 gMemoryKernel32;
