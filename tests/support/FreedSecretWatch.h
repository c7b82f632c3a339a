#pragma once
// Replaces the test program's global allocation functions, so that a test can ask whether
// any block given back to the heap still held a secret: what a password path must never
// leave behind. Include it in one source file of a test program only (it defines the
// replaceable operators new and delete for the whole program).
//
//     pwtest::FreedSecretWatch watch("a-long-password-that-no-string-keeps-inline");
//     ... the code under test ...
//     EXPECT_EQ(watch.Stop(), 0);   // blocks freed with the secret in them
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pwtest {

namespace freedwatch {
// The size of each block sits in front of it, keeping malloc's alignment.
constexpr std::size_t kHead = 16;
inline char g_secret[256] = {};
inline std::size_t g_secretLength = 0;
inline std::atomic<bool> g_active{false};
inline std::atomic<int> g_found{0};

inline bool Holds(const char* block, std::size_t size)
{
    if (g_secretLength == 0 || size < g_secretLength) return false;
    for (std::size_t i = 0; i + g_secretLength <= size; ++i)
        if (block[i] == g_secret[0] && std::memcmp(block + i, g_secret, g_secretLength) == 0) return true;
    return false;
}

inline void* Allocate(std::size_t n)
{
    char* p = static_cast<char*>(std::malloc(n + kHead));
    if (!p) return nullptr;
    *reinterpret_cast<std::size_t*>(p) = n;
    return p + kHead;
}

inline void Free(void* block)
{
    if (!block) return;
    char* p = static_cast<char*>(block) - kHead;
    if (g_active.load() && Holds(static_cast<char*>(block), *reinterpret_cast<std::size_t*>(p))) ++g_found;
    std::free(p);
}

inline void* AllocateOrThrow(std::size_t n)
{
    void* p = Allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace freedwatch

class FreedSecretWatch {
public:
    explicit FreedSecretWatch(const char* secret)
    {
        std::size_t n = std::strlen(secret);
        if (n >= sizeof freedwatch::g_secret) n = sizeof freedwatch::g_secret - 1;
        std::memcpy(freedwatch::g_secret, secret, n);
        freedwatch::g_secretLength = n;
        freedwatch::g_found = 0;
        freedwatch::g_active = true;
    }
    ~FreedSecretWatch() { Stop(); }
    FreedSecretWatch(const FreedSecretWatch&) = delete;
    FreedSecretWatch& operator=(const FreedSecretWatch&) = delete;
    // Ends the watch; the number of blocks that were freed holding the secret.
    int Stop()
    {
        freedwatch::g_active = false;
        return freedwatch::g_found.load();
    }
};

} // namespace pwtest

void* operator new(std::size_t n) { return pwtest::freedwatch::AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return pwtest::freedwatch::AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return pwtest::freedwatch::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return pwtest::freedwatch::Allocate(n); }
void operator delete(void* p) noexcept { pwtest::freedwatch::Free(p); }
void operator delete[](void* p) noexcept { pwtest::freedwatch::Free(p); }
void operator delete(void* p, std::size_t) noexcept { pwtest::freedwatch::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { pwtest::freedwatch::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { pwtest::freedwatch::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { pwtest::freedwatch::Free(p); }
