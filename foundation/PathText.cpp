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

std::string Paths::SanitizeFileName(const char* name)
{
    std::string out = name ? name : "";
    if (out.size() > 256) out.resize(256);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || std::strchr("/\\:<>|\"*?", c)) c = '_';
    }
    // Windows drops trailing dots and blanks when it creates a file, so the name on disk
    // would differ from the one the history records; "." and ".." end up here too.
    for (size_t i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) out[i - 1] = '_';
    if (IsDeviceName(out)) out[0] = '_';
    return out;
}
