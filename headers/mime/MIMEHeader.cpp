/*
 * Turns header lines into the fields of a MIMEHeader and links the headers of body parts into a
 * tree. Parse splits off the field name and hands the rest to one reader per kind of field, which
 * looks up codes in the tables below or stores text. AddChild gives a part its parent, and the
 * description and delimiter searches climb those parent links from the innermost part outwards.
 * Lines of one block may come in any order, since each reader sets only its own fields.
 */
#include "headers/mime/MIMEHeader.h"

#include <climits>
#include <cstring>
#include <strings.h>

#include "foundation/Log.h"

// The do/while makes the macro a single statement, so it can stand before an "else". Its arguments
// are evaluated only while logging is on.
#define MIMELOG(...)               \
    do {                           \
        if (g_DecLogOn)            \
            DebugLog(__VA_ARGS__); \
    } while (0)

// The header declares these tables without a size, so the entry with the empty name has to stay
// last as the end mark.
const NameValue kMimeTypeTable[] = {
    {"text", kMimeText},         {"image", kMimeImage},       {"video", kMimeVideo},
    {"audio", kMimeAudio},       {"application", kMimeApplication}, {"message", kMimeMessage},
    {"multipart", kMimeMultipart}, {"", -1},
};

const NameValue kMimeSubtypeTable[] = {
    {"plain", kMimePlain},
    {"html", kMimeHtml},
    {"gif", kMimeGif},
    {"jpeg", kMimeJpeg},
    {"basic", kMimeBasic},
    {"octet-stream", kMimeOctetStream},
    {"rfc822", kMimeRfc822},
    {"partial", kMimePartial},
    {"external-body", kMimeExternalBody},
    {"mixed", kMimeMixed},
    {"alternative", kMimeAlternative},
    {"digest", kMimeDigest},
    {"parallel", kMimeParallel},
    {"related", kMimeRelated},
    {"", -1},
};

// Several spellings share kMimeUU, so a decoder needs to test one code only.
const NameValue kMimeEncodingTable[] = {
    {"X-Bommanews-224-40", kMimeBomma},
    {"7bit", kMime7Bit},
    {"quoted-printable", kMimeQuotedPrintable},
    {"base64", kMimeBase64},
    {"8bit", kMime8Bit},
    {"binary", kMimeBinary},
    {"x-uue", kMimeUU},
    {"x-uuencode", kMimeUU},
    {"uuencode", kMimeUU},
    {"uue", kMimeUU},
    {"", -1},
};

namespace {

// Leading blanks and a sign, then digits as far as they go; 0 without any. A value an
// article writes beyond 32 bits is held at the limit rather than wrapping into a small or
// negative part number.
int32_t DecimalValue(const char* text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Held at one above INT32_MAX after each digit, so the next multiplication cannot overflow
        // 64 bits however long the number is. "3000000000" ends as 2147483648 and is returned as
        // 2147483647, while "-3000000000" gives exactly INT32_MIN.
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsControl(char c)
{
    const signed char s = static_cast<signed char>(c);
    return s >= 0 && s < 32;
}

} // namespace

MIMEHeader::MIMEHeader() = default;

MIMEHeader::~MIMEHeader()
{
    // A long chain of siblings would recurse once per sibling; walk it instead.
    delete firstChild;
    // Each sibling is unlinked before it is deleted, so its own destructor finds no next and the
    // depth of recursion follows the nesting of the tree, not the number of parts. Children must
    // therefore come from new and have no other owner.
    MIMEHeader* sibling = next;
    next = nullptr;
    while (sibling) {
        MIMEHeader* following = sibling->next;
        sibling->next = nullptr;
        delete sibling;
        sibling = following;
    }
}

void MIMEHeader::Parse(char* line)
{
    if (!line) return;
    const char* cursor = line;
    SkipSpace(cursor);
    const char* nameStart = cursor;
    while (*cursor && !IsControl(*cursor) && *cursor != ' ' && *cursor != ':') ++cursor;
    // A line that starts with ":" or is blank has no name and changes nothing.
    if (cursor == nameStart) return;
    std::string name(nameStart, cursor);
    SkipSpace(cursor);
    // The colon is optional: "Subject Hi" is read like "Subject: Hi".
    if (*cursor == ':') ++cursor;
    // The same position as the cursor, but writable, because ParseContentType may change a
    // character in place.
    char* value = line + (cursor - line);

    const char* n = name.c_str();
    if (!strcasecmp(n, "Content-Type")) {
        ParseContentType(value);
    } else if (!strcasecmp(n, "Content-Transfer-Encoding")) {
        ParseTransferEncoding(value);
    } else if (!strcasecmp(n, "Content-Disposition")) {
        ParseDisposition(value);
    } else if (!strcasecmp(n, "Content-Description")) {
        MIMELOG("%T: Parsing Content-Description...");
        ParsePlainText(description, value);
    } else if (!strcasecmp(n, "Subject")) {
        MIMELOG("%T: Parsing Subject...");
        ParsePlainText(subject, value);
    } else if (!strcasecmp(n, "Message-Id")) {
        ParseMessageId(value);
    } else if (!strcasecmp(n, "Date")) {
        MIMELOG("%T: Parsing generic...");
        ParsePlainText(date, value);
    } else if (!strcasecmp(n, "Newsgroups")) {
        MIMELOG("%T: Parsing generic...");
        ParsePlainText(newsgroups, value);
    } else if (!strcasecmp(n, "X-Newsposter") || !strcasecmp(n, "Newsposter") || !strcasecmp(n, "User-Agent")) {
        MIMELOG("%T: Parsing generic...");
        ParsePlainText(posterAgent, value);
    } else if (!strcasecmp(n, "From")) {
        MIMELOG("%T: Parsing generic...");
        ParsePlainText(from, value);
    }
}

void MIMEHeader::ParsePlainText(CFlexiStringBase& target, const char* value)
{
    // An empty field clears the old text, unlike an empty Content-Type or Content-Disposition,
    // which leaves the earlier values standing.
    if (!*value) {
        target.Free();
        MIMELOG("Empty...Done\n");
        return;
    }
    if (*value == ' ') ++value;  // one blank belongs to the field separator
    target.Set(value);
    CrLfToBlanks(target.GetBuffer());
    MIMELOG("Done\n");
}

void MIMEHeader::ParseContentType(char* value)
{
    MIMELOG("%T: Parsing Content-Type...");
    if (!*value) {
        MIMELOG("Empty...Done\n");
        return;
    }
    // Reset before reading, so that a value without a usable token leaves -1 and not the codes of
    // an earlier line.
    type = -1;
    subtype = -1;
    typeText.Free();
    subtypeText.Free();
    const char* cursor = value;
    SkipSpace(cursor);
    if (!GetToken(typeText, cursor)) return;
    type = LookupNameCode(kMimeTypeTable, typeText.GetText());
    SkipSpace(cursor);
    bool haveSubtype = false;
    if (*cursor == '/') {
        ++cursor;
        SkipSpace(cursor);
        if (GetToken(subtypeText, cursor)) {
            subtype = LookupNameCode(kMimeSubtypeTable, subtypeText.GetText());
            haveSubtype = true;
        }
    }
    // Without a subtype the parameters are not read either; the type code found so far stays and
    // subtype remains -1.
    if (!haveSubtype) return;
    // An unknown type is treated as opaque data.
    if (type == -1) {
        // Only the codes are replaced. "foo/bar" becomes application/octet-stream but keeps its
        // texts "foo" and "bar", and GetExtension then gives no extension for it.
        type = kMimeApplication;
        subtype = kMimeOctetStream;
    }
    SkipSpace(cursor);
    // Some posters separate the parameters by a colon.
    if (*cursor == ':') value[cursor - value] = ';';
    CFlexiString<32> name;
    CFlexiString<64> text;
    // "message/partial; number=2; total=5; id=abc" runs three rounds and sets partNumber 2,
    // partTotal 5 and partialId "abc". Unknown names are passed over, and a repeated name
    // overwrites the earlier value.
    while (GetParameter(cursor, name, text)) {
        const char* n = name.GetText();
        if (!strcasecmp(n, "boundary"))
            boundary = text.GetText();
        else if (!strcasecmp(n, "name"))
            contentName = text.GetText();
        else if (!strcasecmp(n, "number"))
            partNumber = DecimalValue(text.GetText());
        else if (!strcasecmp(n, "total"))
            partTotal = DecimalValue(text.GetText());
        else if (!strcasecmp(n, "id"))
            partialId = text.GetText();
    }
    MIMELOG("Done\n");
}

void MIMEHeader::ParseTransferEncoding(const char* value)
{
    MIMELOG("%T: Parsing CTE...");
    encoding = -1;
    if (!*value) {
        MIMELOG("Empty...Done\n");
        return;
    }
    const char* cursor = value;
    if (!GetToken(encodingText, cursor)) return;
    encoding = LookupNameCode(kMimeEncodingTable, encodingText.GetText());
    // An unknown encoding name is read as 7bit, while -1 is left for a field that is empty or has
    // no token.
    if (encoding == -1) encoding = kMime7Bit;
    MIMELOG("Done\n");
}

void MIMEHeader::ParseDisposition(const char* value)
{
    MIMELOG("%T: Parsing Content-Disposition... ");
    if (!*value) {
        MIMELOG("Empty...Done\n");
        return;
    }
    const char* cursor = value;
    CFlexiString<32> word;
    // The disposition word itself is not used; it is read only to bring the cursor to the first
    // ";".
    if (!GetToken(word, cursor)) {
        MIMELOG("No token...Done\n");
        return;
    }
    MIMELOG("Line: \"%s\" \n", cursor);
    CFlexiString<32> name;
    CFlexiString<64> text;
    while (GetParameter(cursor, name, text)) {
        if (!strcasecmp(name.GetText(), "filename")) {
            dispositionFilename = text.GetText();
            MIMELOG("PCD: filename: \"%s\" ", dispositionFilename.GetText());
        }
    }
    MIMELOG("Done\n");
}

void MIMEHeader::ParseMessageId(const char* value)
{
    MIMELOG("%T: Parsing Message-Id...");
    if (!*value) {
        messageId.Free();
        MIMELOG("Empty...Done\n");
        return;
    }
    const char* cursor = value;
    SkipSpace(cursor);
    // Without both brackets the previous id is kept. "<>" does clear it, as the old text is freed
    // before the length is tested.
    if (*cursor != '<') {
        MIMELOG("No '<' found in Message-Id field. Done\n");
        return;
    }
    ++cursor;
    const char* end = std::strchr(cursor, '>');
    if (!end) {
        MIMELOG("No '>' found at end of Message-Id field. Done\n");
        return;
    }
    messageId.Free();
    if (end > cursor) messageId.SetN(cursor, static_cast<uint32_t>(end - cursor));
    MIMELOG("Done\n");
}

// Hands the child over to the tree: from here on it is freed by the destructor of this header.
void MIMEHeader::AddChild(MIMEHeader* child)
{
    if (!child) return;
    // The walk below follows next to its end, so a new child must not bring an old link along.
    child->next = nullptr;
    if (!firstChild) {
        firstChild = child;
        lastChild = child;
        child->prev = nullptr;
        child->parent = this;
        return;
    }
    // A multipart with a huge number of empty parts must not cost a walk of the whole
    // sibling list per part: start from the remembered last child. Walking on from there
    // still finds the real end if siblings were linked on by hand after it.
    MIMEHeader* last = lastChild ? lastChild : firstChild;
    while (last->next) last = last->next;
    last->next = child;
    lastChild = child;
    child->prev = last;
    // All siblings share one parent, so the first child's link serves for the later ones.
    child->parent = firstChild->parent;
}

// Examples: text/plain gives ".txt", text/html ".html", image/jpeg ".jpeg", application/zip
// ".zip". Octet-stream, multipart and an unread type give an empty result.
bool MIMEHeader::GetExtension(CFlexiStringBase& out) const
{
    std::string ext;
    switch (type) {
    case kMimeText:
        ext = subtype == kMimePlain ? ".txt" : std::string(".") + subtypeText.GetText();
        break;
    case kMimeImage:
    case kMimeVideo:
    case kMimeAudio:
        ext = std::string(".") + subtypeText.GetText();
        break;
    case kMimeApplication:
        if (subtype != kMimeOctetStream) ext = std::string(".") + subtypeText.GetText();
        break;
    case kMimeMessage:
        ext = ".txt";
        break;
    default:
        break;
    }
    out.Set(ext.c_str());
    return true;
}

const char* MIMEHeader::GetDescription() const
{
    // Both texts are tried on one level before climbing, so a part's own Subject wins over the
    // Content-Description of its parent.
    for (const MIMEHeader* h = this; h; h = h->parent) {
        if (!h->description.IsEmpty()) return h->description.GetText();
        if (!h->subject.IsEmpty()) return h->subject.GetText();
    }
    return nullptr;
}

bool MIMEHeader::IsDelimiter(const MIMEHeader* header, const char* line)
{
    // An empty boundary must be refused: comparing zero characters would succeed and turn every
    // body line starting with "--" into a delimiter.
    if (!header || !line || header->boundary.IsEmpty()) return false;
    if (line[0] != '-' || line[1] != '-') return false;
    const char* b = header->boundary.GetText();
    // Compares only the length of the boundary, so the line end may follow. With the boundary
    // "abc" both "--abc" and "--abc--" match, and IsClosingDelimiter has to tell them apart.
    return std::strncmp(line + 2, b, std::strlen(b)) == 0;
}

bool MIMEHeader::IsClosingDelimiter(const MIMEHeader* header, const char* line)
{
    if (!IsDelimiter(header, line)) return false;
    // The match above proves that the line is at least this long, so the index stays inside it.
    const char* after = line + 2 + header->boundary.GetLength();
    return after[0] == '-' && after[1] == '-';
}

const MIMEHeader* MIMEHeader::FindDelimiterOwner(const char* line) const
{
    // Starting at the innermost header lets a line of an outer multipart be recognised even when
    // the inner one was never closed.
    for (const MIMEHeader* h = this; h; h = h->parent)
        if (IsDelimiter(h, line)) return h;
    return nullptr;
}

const MIMEHeader* MIMEHeader::FindClosingOwner(const char* line) const
{
    for (const MIMEHeader* h = this; h; h = h->parent)
        if (IsClosingDelimiter(h, line)) return h;
    return nullptr;
}
