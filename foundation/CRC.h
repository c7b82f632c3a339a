#pragma once
// Cyclic redundancy checks of the base library.
//
// CRC     - the reflected CRC-32 of zlib, PNG and yEnc (polynomial 0xEDB88320). The register
//           starts at all ones; the published checksum is the register's complement.
// Crc64   - CRC-64/ECMA-182 (polynomial 0x42F0E1EBA9EA3693), most significant bit first,
//           register starting at 0 and read as it stands (no final inversion).
//
// Both run over every byte the program downloads or caches, so the buffer updates process eight
// bytes per step through constant slicing tables; the single-byte updates use the first table
// only. Feeding data in pieces gives the same result as feeding it at once.
#include <cstddef>
#include <cstdint>

class CRC {
public:
    CRC() : m_register(0xFFFFFFFFu), m_count(0) {}
    virtual ~CRC() {}

    // One byte through the table.
    void Update(unsigned char byte)
    {
        m_register = kTable[(m_register ^ byte) & 0xFFu] ^ (m_register >> 8);
        ++m_count;
    }
    // A run of bytes; the count grows by the length (modulo 2^32, like the register width).
    void Update(const void* bytes, size_t length);

    // The running register (not inverted) and the number of bytes fed in.
    uint32_t GetRegister() const { return m_register; }
    uint32_t GetCount() const { return m_count; }
    // The published CRC-32 of everything fed so far: the register's complement.
    uint32_t GetValue() const { return ~m_register; }

    // First slicing table: entry i is the reflected remainder of the byte i.
    static const uint32_t* const kTable;

    uint32_t m_register;
    uint32_t m_count;
};

// The published CRC-32 of a buffer (a fresh CRC fed with every byte, then inverted).
uint32_t Crc32Buffer(const void* bytes, size_t length);

// Register-level CRC-32 updates (register in, register out; no inversion). The dispatching one
// picks the carry-less multiply path when the processor has it, the portable one never does;
// tests and the benchmark compare the two.
uint32_t Crc32UpdateRegister(uint32_t reg, const void* bytes, size_t length);
uint32_t Crc32UpdatePortable(uint32_t reg, const void* bytes, size_t length);
// The published CRC-32 of A followed by B from the published CRC-32s of A and of B and the
// length of B: a file's checksum from its parts' without reading the bytes again.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);
// Whether the processor offers the carry-less multiply path (and it was built in).
bool Crc32HasClmul();
// The carry-less multiply path itself; only to be called when Crc32HasClmul() is true.
uint32_t Crc32UpdateClmul(uint32_t reg, const void* bytes, size_t length);

class Crc64 {
public:
    Crc64() : m_register(0) {}

    // One byte, most significant bit first.
    void Update(unsigned char byte)
    {
        m_register = (m_register << 8) ^ kTable[((m_register >> 56) ^ byte) & 0xFFu];
    }
    void Update(const void* bytes, size_t length);
    // The bytes of a NUL-terminated text up to its NUL; a null text changes nothing.
    void UpdateString(const char* text);

    uint64_t GetValue() const { return m_register; }

    // First slicing table: entry i is i << 56 reduced over eight bit steps.
    static const uint64_t* const kTable;

    // The checksum; owners read it directly.
    uint64_t m_register;
};
