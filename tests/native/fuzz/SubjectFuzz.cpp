// Subjects from overview lines: the file name found in them. Whatever the subject, an
// extracted name fits its buffer and never holds a folder separator, a ":" or a device
// name (it becomes a file in the download folder). The subject key takes anything.
// The first input byte picks the mode, the buffer size and the last-resort flag.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/Paths.h"
#include "headers/SubjectParser.h"

namespace {

void Check(const char* what, size_t n, const char* name, size_t size, const std::string& subject)
{
    const size_t limit = (size < 260 ? size : 260) - 1;
    const char* fault = nullptr;
    if (n > limit || std::strlen(name) != n) fault = "length";
    else if (std::strpbrk(name, "/\\:")) fault = "a separator or ':'";
    else if (n > 0 && Paths::IsDeviceName(name)) fault = "a device name";
    else
        for (const char* c = name; *c; ++c)
            if (static_cast<unsigned char>(*c) < 32) fault = "a control character";
    if (fault) {
        std::fprintf(stderr, "%s: %s in \"%s\" from subject \"%s\"\n", what, fault, name, subject.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string subject = std::string(reinterpret_cast<const char*>(data + 1), size - 1).c_str();
    const size_t bufferSize = pick & 0x40 ? 1 + (pick & 0x3F) : 300;
    const bool lastResort = pick & 0x80;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);

    size_t n = ExtractFileName(pick & 1 ? kFileNameSubject : kFileNamePlain, subject.c_str(), buffer.get(),
                               bufferSize, lastResort);
    Check("ExtractFileName", n, buffer.get(), bufferSize, subject);
    n = ExtractFileNameNoBlanks(subject.c_str(), buffer.get(), bufferSize, lastResort);
    Check("ExtractFileNameNoBlanks", n, buffer.get(), bufferSize, subject);
    n = ExtractFileNameWithBlanks(subject.c_str(), buffer.get(), bufferSize, lastResort);
    Check("ExtractFileNameWithBlanks", n, buffer.get(), bufferSize, subject);
    SubjectKey(subject.c_str(), subject.c_str() + subject.size() / 2);
    return 0;
}
