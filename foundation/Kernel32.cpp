/*
 * Gives 64-bit disk, file and memory queries through kernel32 functions looked up at run time. The
 * constructor stores each address, or null when the export is absent; each method then calls
 * through its pointer or, when it is null, falls back to the older call. GlobalMemoryStatus64 has
 * no fallback and returns false. A newer call that is present but fails is final: the older one is
 * not tried.
 */
#include "foundation/Kernel32.h"

#include <windows.h>

Kernel32 gFileKernel32;
Kernel32 gDiskKernel32;
Kernel32 gMemoryKernel32;

namespace {

// These types must match the exports exactly, WINAPI included, because the casts from void* switch
// off the compiler's checking.
typedef BOOL(WINAPI* GetDiskFreeSpaceExAFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef BOOL(WINAPI* SetFilePointerExFn)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD);
typedef BOOL(WINAPI* GetFileSizeExFn)(HANDLE, PLARGE_INTEGER);
typedef BOOL(WINAPI* GlobalMemoryStatusExFn)(LPMEMORYSTATUSEX);

void* Lookup(HMODULE module, const char* name)
{
    if (!module)
        return nullptr;
    // Through the generic function type, which converts to and from every other one.
    return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

template <typename Fn>
Fn As(void* p)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

} // namespace

Kernel32::Kernel32()
{
    // kernel32 is loaded in every Win32 process, so its handle is borrowed without a reference and
    // needs no FreeLibrary.
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    m_pGetDiskFreeSpaceExA = Lookup(k32, "GetDiskFreeSpaceExA");
    m_pSetFilePointerEx = Lookup(k32, "SetFilePointerEx");
    m_pGetFileSizeEx = Lookup(k32, "GetFileSizeEx");
    m_pGlobalMemoryStatusEx = Lookup(k32, "GlobalMemoryStatusEx");
}

bool Kernel32::GetDiskFreeSpace64(const char* rootPath, uint64_t& freeBytes) const
{
    freeBytes = 0;
    if (!rootPath || !*rootPath)
        return false;
    if (m_pGetDiskFreeSpaceExA) {
        ULARGE_INTEGER avail, total, totalFree;
        if (!As<GetDiskFreeSpaceExAFn>(m_pGetDiskFreeSpaceExA)(rootPath, &avail, &total, &totalFree))
            return false;
        // This is the space available to the calling user, which a disk quota can make smaller
        // than totalFree.
        freeBytes = avail.QuadPart;
        return true;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(rootPath, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return false;
    // The cast comes first so that the whole product is 64-bit: 1048576 clusters of 8 sectors of
    // 512 bytes are 4 GiB, which would be 0 in 32 bits.
    freeBytes = static_cast<uint64_t>(freeClusters) * sectorsPerCluster * bytesPerSector;
    return true;
}

bool Kernel32::SetFilePointer64(void* handle, int64_t distance, uint32_t moveMethod,
                                uint64_t& newPosition) const
{
    newPosition = 0;
    if (m_pSetFilePointerEx) {
        LARGE_INTEGER d, pos;
        d.QuadPart = distance;
        pos.QuadPart = 0;
        if (!As<SetFilePointerExFn>(m_pSetFilePointerEx)(handle, d, &pos, moveMethod))
            return false;
        newPosition = static_cast<uint64_t>(pos.QuadPart);
        return true;
    }
    // The classic call takes the high half by address; a low half of all ones is only an error
    // when the last error says so.
    LONG high = static_cast<LONG>(static_cast<uint64_t>(distance) >> 32);
    // Without clearing it, an error left by an earlier call would make the valid position
    // 0x1FFFFFFFF, whose low half is all ones, look like a failure.
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(handle, static_cast<LONG>(distance & 0xFFFFFFFF), &high, moveMethod);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    // high now holds the upper half of the new position; going through DWORD keeps its sign from
    // spreading into the 64-bit value.
    newPosition = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
    return true;
}

bool Kernel32::GetFileSize64(void* handle, uint64_t& size) const
{
    size = 0;
    if (m_pGetFileSizeEx) {
        LARGE_INTEGER s;
        if (!As<GetFileSizeExFn>(m_pGetFileSizeEx)(handle, &s))
            return false;
        size = static_cast<uint64_t>(s.QuadPart);
        return true;
    }
    DWORD high = 0;
    // A file of 4 GiB - 1 bytes also has a low half of all ones, so the last error must start out
    // clear here too.
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool Kernel32::GlobalMemoryStatus64(_MEMORYSTATUSEX* status) const
{
    if (!m_pGlobalMemoryStatusEx || !status)
        return false;
    // The system call checks dwLength and fails if it is wrong, so it is set here and callers need
    // not fill it in.
    status->dwLength = sizeof(MEMORYSTATUSEX);
    return As<GlobalMemoryStatusExFn>(m_pGlobalMemoryStatusEx)(status) != FALSE;
}
