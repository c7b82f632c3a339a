/*
 * Parses the numbers, names and checksums that tie split pieces together, from header bytes, SFV
 * lines and file names. Piece numbers from SFV lines and extensions go through one digit reader,
 * so both have the same upper limit and the same -1 for a number beyond it. The functions keep no
 * state and can be called in any order.
 */
#include "decode/SplitSetFormat.h"

#include "decode/CyEnc.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from p; -1 when the value passes the limit (the digits are still
// consumed so that a long run cannot wrap into a small number).
int32_t ReadPieceNumber(const char* p)
{
    int64_t value = 0;
    bool tooLarge = false;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // The value is cut back to 0 as soon as it passes the limit, so the next multiplication
        // starts from at most 99999 and cannot overflow. Without any digit the result is 0.
        if (value > kMaxSplitPieceNumber) {
            tooLarge = true;
            value = 0;
        }
    }
    return tooLarge ? -1 : int32_t(value);
}

} // namespace

bool IsThreeDigitExtension(const char* path)
{
    if (!path)
        return false;
    const char* dot = strrchr(path, '.');
    if (!dot)
        return false;
    int digits = 0;
    // Starting at the last dot, a folder separator behind it fails the test, so a dot in a folder
    // name does not count as an extension.
    for (const char* p = dot; *p; ++p) {
        if (IsDigit(*p))
            ++digits;
        else if (*p != '.')
            return false;
    }
    return digits == 3;
}

SplitHeaderResult ParseSplitHeader(const uint8_t* bytes, size_t length, int32_t& pieceCount)
{
    pieceCount = 0;
    if (!bytes || length == 0)
        return kSplitHeaderIsEmpty;
    const size_t nameLength = bytes[0];
    if (nameLength + 1 > length)
        return kSplitHeaderNameTooLong;
    // The count takes 4 bytes from nameLength + 22. With a name length of 10 it lies at 32 to 35,
    // so 36 bytes are needed.
    if (nameLength + 26 > length)
        return kSplitHeaderCountMissing;
    const uint8_t* p = bytes + nameLength + 22;
    const uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const int32_t value = int32_t(raw);
    pieceCount = value < 0 ? 0 : value;
    return kSplitHeaderParsed;
}

int32_t SfvLinePieceNumber(const char* line)
{
    if (!line || *line == ';')
        return -1;
    size_t end = strcspn(line, ";");
    while (end > 0) {
        --end;
        // Only the last dot decides, with no search further back. "x.avi.005 1A2B3C4D" gives 5, as
        // reading stops at the blank. line[end + 1] is at worst the ';' or the terminating zero.
        if (line[end] == '.')
            return IsDigit(line[end + 1]) ? ReadPieceNumber(line + end + 1) : -1;
    }
    return -1;
}

bool ParseSfvLine(const char* line, std::string& name, uint32_t& crc)
{
    if (!line || *line == ';')
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t end = strlen(line);
    while (end > 0 && blank(line[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !blank(line[start - 1]))
        --start;
    // A word starting at 0 is the whole line, which leaves no room for a name.
    if (end - start != 8 || start == 0)
        return false;
    for (size_t i = start; i < end; ++i)
        if (!isxdigit(static_cast<unsigned char>(line[i])))
            return false;
    const uint32_t value = CyEnc::ParseHex(std::string(line + start, end - start).c_str());
    // Only the blanks at both ends of the name go; those inside stay, so "my file.001 1A2B3C4D"
    // gives "my file.001". Both outputs are written only on success.
    size_t nameEnd = start;
    while (nameEnd > 0 && blank(line[nameEnd - 1]))
        --nameEnd;
    size_t nameStart = 0;
    while (nameStart < nameEnd && blank(line[nameStart]))
        ++nameStart;
    if (nameStart == nameEnd)
        return false;
    name.assign(line + nameStart, nameEnd - nameStart);
    crc = value;
    return true;
}

int32_t ExtensionPieceNumber(const char* fileName)
{
    const char* dot = fileName ? strrchr(fileName, '.') : nullptr;
    if (!dot)
        return 0;
    return ReadPieceNumber(dot + 1);
}

std::string SplitPieceName(const std::string& base, int32_t piece)
{
    char ext[16];
    // Piece 7 gives ".007" and 1000 gives ".1000"; 16 bytes hold any int32_t with the dot and the
    // terminator.
    snprintf(ext, sizeof ext, piece < 1000 ? ".%03d" : ".%d", piece);
    return base + ext;
}
