#pragma once
// Bump allocator a parsed document keeps its nodes, their bytes and their child lists in,
// plus the one copy of each distinct element name. A large NZB file holds hundreds of
// thousands of small elements: separate heap blocks for each would cost several times the
// file's own size. Everything is released at once with the arena.
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

class XmlArena {
public:
    XmlArena() = default;
    ~XmlArena();
    XmlArena(const XmlArena&) = delete;
    XmlArena& operator=(const XmlArena&) = delete;

    // Null when memory runs out. align must be a power of two.
    void* Allocate(size_t size, size_t align);
    // The pooled copy of a name; its address stays valid as long as the arena.
    const std::string* Intern(const char* name, size_t length);

private:
    // Chunks start small and double up to the largest size: a settings file or a short
    // document costs a few KiB, a large NZB file still gets few, large chunks.
    static constexpr size_t FirstChunkSize = size_t(16) << 10;
    static constexpr size_t MaxChunkSize = size_t(1) << 20;

    size_t m_chunkSize = FirstChunkSize; // the size of the next shared chunk

    std::vector<char*> m_chunks;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::unordered_set<std::string> m_names;
    std::string m_probe;
};
