// The size a picture's header claims: any bytes, read through a callback that checks every
// request, must give an answer without reading past what it asked for and without a walk
// that reads the file over and over (every walk moves forward through the file).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/viewers/PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t calls = 0;
    PictureReadAt read = [data, size, &calls](uint64_t offset, void* buffer, size_t n) -> size_t {
        ++calls;
        if (offset >= size) return 0;
        const size_t got = n < size - offset ? n : static_cast<size_t>(size - offset);
        std::memcpy(buffer, data + offset, got);
        return got;
    };
    uint32_t width = 1, height = 1;
    const PictureHeaderResult result = ReadPictureSize(read, width, height);
    if (result != PictureHeaderResult::Known && result != PictureHeaderResult::Unknown) std::abort();
    if (calls > size + 16) {
        std::fprintf(stderr, "%zu reads for %zu bytes\n", calls, size);
        std::abort();
    }
    return 0;
}
