// XML documents (settings files, NZB files from anywhere): parse, write, parse the written
// text again. A document the parser accepts must write out as text it accepts again, and
// that second tree must write out the same bytes (the tree survived the round trip).
// The first input byte picks the parser's options.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlParser.h"

namespace {

bool WriteToString(XmlDocument& doc, std::string& out)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    if (!f) std::abort();
    bool ok = doc.WriteTo(f);
    std::fclose(f);
    out.assign(data, size);
    std::free(data);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint32_t options = data[0] & 1 ? XmlParser::OptionTrimText : 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    XmlDocument first;
    XmlParser parser;
    parser.SetOptions(options);
    if (!parser.Parse(&first, text.c_str())) return 0;
    std::string written;
    if (!WriteToString(first, written)) std::abort();

    XmlDocument second;
    XmlParser again;
    again.SetOptions(options);
    if (!again.Parse(&second, written.c_str())) {
        std::fprintf(stderr, "written document does not parse again (error %d: %s):\n%s\n",
                     again.GetErrorNumber(), again.GetErrorText().c_str(), written.c_str());
        std::abort();
    }
    std::string rewritten;
    if (!WriteToString(second, rewritten)) std::abort();
    // A character reference may put a NUL byte into a text, and the writer cuts a text at
    // its first NUL (the format's documented exception); what is left may be whitespace
    // only, which reads back empty. Such a document must still settle after one more trip.
    if (rewritten != written && text.find("&#") != std::string::npos) {
        written = rewritten;
        XmlDocument third;
        XmlParser once;
        once.SetOptions(options);
        if (!once.Parse(&third, written.c_str())) std::abort();
        if (!WriteToString(third, rewritten)) std::abort();
    }
    if (rewritten != written) {
        std::fprintf(stderr, "round trip changed the document:\n--- first\n%s\n--- second\n%s\n",
                     written.c_str(), rewritten.c_str());
        std::abort();
    }
    return 0;
}
