// The text-only members of Paths: no file system and no Win32 call, so the window-free
// parsers (file names from subjects and MIME headers) can use them in every build.
#include "foundation/Paths.h"

#include <cstring>

#include "foundation/AsciiCase.h"

bool Paths::IsDeviceName(const std::string& name)
{
    std::string base = name.substr(0, name.find('.'));
    // "CON .txt" is the console too: blanks before the dot do not count.
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char* d : kDevices)
        if (EqualNoCase(base.c_str(), d)) return true;
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
        std::string stem = base.substr(0, 3);
        if (EqualNoCase(stem.c_str(), "COM") || EqualNoCase(stem.c_str(), "LPT")) return true;
    }
    return false;
}

const char* Paths::StrStrNoCase(const char* text, const char* pattern)
{
    return FindTextNoCase(text, pattern);
}

bool Paths::IsDeviceName(const char* name, size_t length)
{
    const void* dot = std::memchr(name, '.', length);
    size_t n = dot ? static_cast<size_t>(static_cast<const char*>(dot) - name) : length;
    // "CON .txt" is the console too: blanks before the dot do not count.
    while (n > 0 && name[n - 1] == ' ') --n;
    switch (n) {
    case 3:
        return EqualNoCase(name, 3, "CON") || EqualNoCase(name, 3, "PRN") || EqualNoCase(name, 3, "AUX") ||
               EqualNoCase(name, 3, "NUL");
    case 4:
        return name[3] >= '1' && name[3] <= '9' && (EqualNoCase(name, 3, "COM") || EqualNoCase(name, 3, "LPT"));
    case 6:
        return EqualNoCase(name, 6, "CLOCK$") || EqualNoCase(name, 6, "CONIN$");
    case 7:
        return EqualNoCase(name, 7, "CONOUT$");
    default:
        return false;
    }
}

namespace {

constexpr bool UnsafeNameByteRule(unsigned char u)
{
    switch (u) {
    case '/': case '\\': case ':': case '<': case '>': case '|': case '"': case '*': case '?':
        return true;
    default:
        return u < 32;
    }
}

// The rule as a table: names from subjects pass through here by the million.
struct UnsafeNameBytes {
    bool of[256];
};
constexpr UnsafeNameBytes MakeUnsafeNameBytes()
{
    UnsafeNameBytes t{};
    for (int i = 0; i < 256; ++i) t.of[i] = UnsafeNameByteRule(static_cast<unsigned char>(i));
    return t;
}
constexpr UnsafeNameBytes kUnsafeNameBytes = MakeUnsafeNameBytes();

} // namespace

void Paths::SanitizeFileNameInPlace(char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (kUnsafeNameBytes.of[static_cast<unsigned char>(name[i])]) name[i] = '_';
    // Windows drops trailing dots and blanks when it creates a file, so the name on disk
    // would differ from the one the history records; "." and ".." end up here too.
    for (size_t i = length; i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '_';
    if (IsDeviceName(name, length)) name[0] = '_';
}

std::string Paths::SanitizeFileName(const char* name)
{
    std::string out = name ? name : "";
    if (out.size() > 256) out.resize(256);
    SanitizeFileNameInPlace(&out[0], out.size());
    return out;
}
