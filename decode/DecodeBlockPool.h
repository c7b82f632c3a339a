#pragma once
// Large byte blocks the set decoder reuses from one set to the next. Memory the process
// touches for the first time costs a page fault per 4 KiB, which for megabyte buffers is
// more than reading or writing the bytes they hold; blocks given back are kept (a few, of
// moderate size) and handed out again, so only the first decode pays for them.
#include <cstddef>
#include <cstdint>
#include <vector>

// A block of at least size bytes (its size() is at least size; the bytes are undefined).
std::vector<uint8_t> TakeDecodeBlock(size_t size);
// Returns a block for reuse; one beyond the pool's limits is freed.
void GiveDecodeBlock(std::vector<uint8_t>&& block);
