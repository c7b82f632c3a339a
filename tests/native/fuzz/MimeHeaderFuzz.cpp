// MIME header text from articles: header lines into a tree of headers (a parent and one
// body part), the multipart delimiter tests on every line, RFC 822 dates, and the file
// names the headers give once made safe (no separator, ":" or device name survives).
// The input is lines (LF); the first half goes to the message header, the rest to a part.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/FlexiString.h"
#include "foundation/Paths.h"
#include "foundation/Rfc822Date.h"
#include "headers/mime/MIMEHeader.h"
#include "headers/mime/SafeFilename.h"

namespace {

void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
    std::abort();
}

void CheckSafeName(const char* raw)
{
    std::string name = raw;
    if (!MakeSafeFilename(name)) return;
    if (name.size() > 259 || name.find_first_of("/\\:<>|\"*?") != std::string::npos)
        Fail("MakeSafeFilename kept a path character", name);
    for (unsigned char c : name)
        if (c < 32) Fail("MakeSafeFilename kept a control character", name);
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        Fail("MakeSafeFilename kept a trailing dot or blank", name);
    if (Paths::IsDeviceName(name)) Fail("MakeSafeFilename kept a device name", name);
}

void Dates(const std::string& line)
{
    const char* p = line.c_str();
    uint64_t fileTime = 0;
    if (ParseRfc822Date(p, fileTime) && (p < line.c_str() || p > line.c_str() + line.size()))
        Fail("ParseRfc822Date position", line);
    // After a header name too, as the date header gives it.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        p = line.c_str() + colon + 1;
        ParseRfc822Date(p, fileTime);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(std::string(text.c_str() + start, end - start).c_str());
        start = end + 1;
    }

    MIMEHeader* top = new MIMEHeader;
    MIMEHeader* part = new MIMEHeader;
    top->AddChild(part);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string copy = lines[i]; // Parse may change the line
        (i < (lines.size() + 1) / 2 ? top : part)->Parse(&copy[0]);
        Dates(lines[i]);
    }
    for (const std::string& line : lines) {
        const std::string withEnd = line + "\r\n";
        MIMEHeader::IsDelimiter(top, withEnd.c_str());
        MIMEHeader::IsClosingDelimiter(top, withEnd.c_str());
        part->FindDelimiterOwner(withEnd.c_str());
        part->FindClosingOwner(withEnd.c_str());
    }
    for (MIMEHeader* h : {top, part}) {
        CFlexiString<16> ext;
        h->GetExtension(ext);
        h->GetDescription();
        CheckSafeName(h->dispositionFilename.GetText());
        CheckSafeName(h->contentName.GetText());
    }
    delete top; // frees its children
    return 0;
}
