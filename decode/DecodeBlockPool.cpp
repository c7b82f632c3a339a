#include "decode/DecodeBlockPool.h"

#include <windows.h>

#include <utility>

namespace {

// Enough for the blocks of two decodes at once (a read buffer and three write blocks each);
// a block grown for a giant line is not kept.
const size_t kMaxKept = 10;
const size_t kMaxKeptSize = size_t(4) << 20;

SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<std::vector<uint8_t>>* g_kept = nullptr;

} // namespace

std::vector<uint8_t> TakeDecodeBlock(size_t size)
{
    std::vector<uint8_t> block;
    AcquireSRWLockExclusive(&g_lock);
    if (g_kept) {
        // The largest kept block serves best: it rarely needs to grow.
        size_t best = g_kept->size();
        for (size_t i = 0; i < g_kept->size(); ++i)
            if (best == g_kept->size() || (*g_kept)[i].size() > (*g_kept)[best].size())
                best = i;
        if (best < g_kept->size()) {
            block = std::move((*g_kept)[best]);
            (*g_kept)[best] = std::move(g_kept->back());
            g_kept->pop_back();
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
    if (block.size() < size)
        block.resize(size);
    return block;
}

void GiveDecodeBlock(std::vector<uint8_t>&& block)
{
    if (block.empty() || block.size() > kMaxKeptSize)
        return;
    std::vector<uint8_t> drop;
    AcquireSRWLockExclusive(&g_lock);
    // Made on first use and never freed: a decode thread may still give blocks back while
    // the program ends.
    if (!g_kept)
        g_kept = new std::vector<std::vector<uint8_t>>();
    if (g_kept->size() < kMaxKept)
        g_kept->push_back(std::move(block));
    else
        drop = std::move(block);
    ReleaseSRWLockExclusive(&g_lock);
}
