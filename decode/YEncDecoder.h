#pragma once
// yEnc data decoding over plain byte buffers (no Win32 here).
//
// The hot loop of every download: a run decoder with a scalar path and SIMD paths
// (SSE2, SSSE3, AVX2, AVX-512) picked once at run time from what the CPU offers. All paths give
// the same bytes for the same input; the scalar one is the reference.
#include <cstddef>
#include <cstdint>

// AVX512 (with BW and VBMI2) differs from AVX2 only in the block decoder of whole lines;
// its run decoder is the AVX2 one.
enum class YEncKernel { Scalar = 0, SSE2 = 1, SSSE3 = 2, AVX2 = 3, AVX512 = 4 };

// Decodes from src until an unescaped CR, LF or NUL, the end of the input, or maxOut
// output bytes. A '=' takes the next byte whatever it is (also CR, LF or NUL) as the
// escaped one; a '=' that is the last input byte is left unconsumed, so that a caller
// streaming the input can hand it in again with the byte that follows.
// Returns the input bytes consumed; *produced receives the output bytes written.
size_t YEncDecodeRun(const uint8_t* src, size_t len, uint8_t* dst, size_t maxOut, size_t* produced);

// The same through one chosen path (tests and benchmarks). A path the CPU lacks
// falls back to the scalar one.
size_t YEncDecodeRunWith(YEncKernel kernel, const uint8_t* src, size_t len, uint8_t* dst,
                         size_t maxOut, size_t* produced);

bool YEncKernelSupported(YEncKernel kernel);
YEncKernel YEncBestKernel();
const char* YEncKernelName(YEncKernel kernel);

// One yEnc data line, NUL-terminated text: decodes up to the first CR, LF or NUL into
// out, at most capacity - 1 bytes, then writes a NUL after them. False when the text
// ends in a lone '=' (nothing escaped follows); count holds the bytes decoded.
bool YEncDecodeLine(const char* text, uint8_t* out, size_t capacity, size_t& count);

// Whole data lines, CR LF dropped, each line read like YEncDecodeLine but of any length:
// decodes from src until a line that begins with "=y" (sawControl set, the position at
// that line's start), the end of the input, or a '=' that ends the input (left for the
// caller to hand in again with what follows). dst needs room for len bytes.
// Returns the bytes written; *consumed the input bytes used.
size_t YEncDecodeLines(const uint8_t* src, size_t len, uint8_t* dst, size_t* consumed, bool* sawControl);
size_t YEncDecodeLinesWith(YEncKernel kernel, const uint8_t* src, size_t len, uint8_t* dst, size_t* consumed,
                           bool* sawControl);
