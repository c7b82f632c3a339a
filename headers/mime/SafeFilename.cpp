/*
 * Makes a name usable as a Windows file name by replacing characters one for one; the text can
 * only get shorter, so no buffer has to grow. Both string overloads pass through the char version,
 * which holds the rules.
 */
#include "headers/mime/SafeFilename.h"

#include <cstring>
#include <vector>

#include "foundation/Paths.h"

namespace {

const size_t kMaxNameLength = 259;

} // namespace

bool MakeSafeFilename(char* name)
{
    if (!name || !*name) return false;
    size_t length = 0;
    for (; name[length] && length < kMaxNameLength; ++length) {
        char& c = name[length];
        const signed char s = static_cast<signed char>(c);
        if ((s >= 0 && s < 32) || std::strchr("\"/\\:<>|*?", c)) c = '_';
    }
    name[length] = 0;
    // Windows drops trailing dots and blanks when it creates a file.
    for (size_t i = length; i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '_';
    // Tested last, on the name in its final form.
    if (Paths::IsDeviceName(name)) name[0] = '_';
    return true;
}

bool MakeSafeFilename(CFlexiStringBase& name)
{
    return MakeSafeFilename(name.GetBuffer());
}

bool MakeSafeFilename(std::string& name)
{
    if (name.empty()) return false;
    // The vector supplies a writable, NUL-terminated copy.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    MakeSafeFilename(buffer.data());
    name = buffer.data();
    return true;
}
