#include "foundation/xml/XmlArena.h"

#include <cstdint>
#include <cstdlib>

XmlArena::~XmlArena()
{
    for (char* chunk : m_chunks) std::free(chunk);
}

void* XmlArena::Allocate(size_t size, size_t align)
{
    uintptr_t at = (reinterpret_cast<uintptr_t>(m_next) + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    if (m_next && at + size <= reinterpret_cast<uintptr_t>(m_end) && at + size >= at) {
        m_next = reinterpret_cast<char*>(at + size);
        return reinterpret_cast<void*>(at);
    }
    // A block too big for a quarter chunk gets a chunk of its own, so the tail of the
    // current chunk is not thrown away for it.
    bool own = size > m_chunkSize / 4;
    size_t chunkSize = own ? size + align : m_chunkSize;
    if (chunkSize < size) return nullptr;
    char* chunk = static_cast<char*>(std::malloc(chunkSize));
    if (!chunk) return nullptr;
    m_chunks.push_back(chunk);
    at = (reinterpret_cast<uintptr_t>(chunk) + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    if (!own) {
        m_next = reinterpret_cast<char*>(at + size);
        m_end = chunk + chunkSize;
        if (m_chunkSize < MaxChunkSize) m_chunkSize *= 2;
    }
    return reinterpret_cast<void*>(at);
}

const std::string* XmlArena::Intern(const char* name, size_t length)
{
    m_probe.assign(name, length);
    return &*m_names.insert(m_probe).first;
}
