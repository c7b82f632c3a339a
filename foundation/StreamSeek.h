#pragma once
// 64-bit seek and tell on a C stream. The Windows run-time names them _fseeki64 and
// _ftelli64; the native sanitizer build of the window-free code uses the POSIX pair.
#include <cstdint>
#include <cstdio>
#ifndef _WIN32
#include <sys/types.h>
#endif

inline int StreamSeek64(FILE* stream, int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(stream, offset, origin);
#else
    static_assert(sizeof(off_t) >= sizeof(int64_t), "off_t must hold 64-bit offsets");
    return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

inline int64_t StreamTell64(FILE* stream)
{
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return static_cast<int64_t>(ftello(stream));
#endif
}
