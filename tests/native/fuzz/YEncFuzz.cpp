// yEnc data: the run decoder and the line decoders. Every SIMD path the CPU has must give
// the scalar path's bytes and consume the same input; output buffers are exactly the size
// the callers promise, so a write past them stops the sanitizer.
// The first input byte picks the run decoder's output limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "decode/YEncDecoder.h"

namespace {

const YEncKernel kKernels[] = {YEncKernel::Scalar, YEncKernel::SSE2, YEncKernel::SSSE3, YEncKernel::AVX2, YEncKernel::AVX512};

void Mismatch(const char* what, YEncKernel k)
{
    std::fprintf(stderr, "%s: the %s path differs from the scalar path\n", what, YEncKernelName(k));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const uint8_t* src = data + 1;
    const size_t len = size - 1;

    // The run decoder, with a limit from none to the whole input.
    const size_t maxOut = pick == 0xFF ? len : (len * pick) / 255;
    std::unique_ptr<uint8_t[]> ref(new uint8_t[maxOut]);
    size_t refProduced = 0;
    const size_t refUsed = YEncDecodeRunWith(YEncKernel::Scalar, src, len, ref.get(), maxOut, &refProduced);
    if (refUsed > len || refProduced > maxOut) Mismatch("run bounds", YEncKernel::Scalar);
    for (YEncKernel k : kKernels) {
        if (!YEncKernelSupported(k)) continue;
        std::unique_ptr<uint8_t[]> out(new uint8_t[maxOut]);
        size_t produced = 0;
        const size_t used = YEncDecodeRunWith(k, src, len, out.get(), maxOut, &produced);
        if (used != refUsed || produced != refProduced || std::memcmp(out.get(), ref.get(), produced) != 0)
            Mismatch("YEncDecodeRunWith", k);
    }

    // Whole lines: dst needs room for len bytes, and gets exactly that.
    std::unique_ptr<uint8_t[]> lineRef(new uint8_t[len]);
    size_t refConsumed = 0;
    bool refControl = false;
    const size_t refWritten =
        YEncDecodeLinesWith(YEncKernel::Scalar, src, len, lineRef.get(), &refConsumed, &refControl);
    if (refWritten > len || refConsumed > len) Mismatch("lines bounds", YEncKernel::Scalar);
    for (YEncKernel k : kKernels) {
        if (!YEncKernelSupported(k)) continue;
        std::unique_ptr<uint8_t[]> out(new uint8_t[len]);
        size_t consumed = 0;
        bool control = false;
        const size_t written = YEncDecodeLinesWith(k, src, len, out.get(), &consumed, &control);
        if (written != refWritten || consumed != refConsumed || control != refControl ||
            std::memcmp(out.get(), lineRef.get(), written) != 0)
            Mismatch("YEncDecodeLinesWith", k);
    }

    // One NUL-terminated line into a buffer of the given capacity.
    const std::string text(reinterpret_cast<const char*>(src), len);
    const size_t capacity = 1 + pick % 200;
    std::unique_ptr<uint8_t[]> line(new uint8_t[capacity]);
    size_t count = 0;
    YEncDecodeLine(text.c_str(), line.get(), capacity, count);
    if (count > capacity - 1) Mismatch("YEncDecodeLine count", YEncKernel::Scalar);
    return 0;
}
