/*
 * A recursive-descent parser that turns a NUL-terminated byte string into nodes under an
 * XmlDocument. Parse resets the state and runs prolog, one root element and trailing comments,
 * with m_pos as the shared read position. A grammar method such as ParseComment returns false for
 * malformed input, and true with its flag unset when its construct does not start at m_pos.
 * Children and bytes of open elements wait on two shared stacks, m_pending and m_bytes.
 * CloseElement moves the top slice of both into one arena block when an element ends.
 */
#include "foundation/xml/XmlParser.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/xml/Xml.h"
#include "foundation/xml/XmlArena.h"
#include "foundation/xml/XmlDocument.h"

// Keeps the items in byte order and returns the position of the name, inserting it if it is new.
// An insertion shifts the items behind it, so a position returned earlier may then belong to
// another string.
size_t StringList::FindOrInsert(const char* name, size_t length)
{
    auto less = [](const std::string& a, const std::pair<const char*, size_t>& b) {
        // Compares the common length first; on a tie the shorter string sorts first, so ab comes
        // before abc.
        int c = std::memcmp(a.data(), b.first, std::min(a.size(), b.second));
        return c < 0 || (c == 0 && a.size() < b.second);
    };
    auto key = std::make_pair(name, length);
    auto it = std::lower_bound(m_items.begin(), m_items.end(), key, less);
    if (it != m_items.end() && it->size() == length && std::memcmp(it->data(), name, length) == 0)
        return static_cast<size_t>(it - m_items.begin());
    it = m_items.insert(it, std::string(name, length));
    return static_cast<size_t>(it - m_items.begin());
}

namespace {

bool NameStartAt(const char* p) { return IsNameStartChar(XmlWiden(*p)); }

// Returns p itself when no name starts there, which callers take as the sign of a missing name.
const char* SkipName(const char* p)
{
    if (!NameStartAt(p)) return p;
    ++p;
    while (IsNameChar(XmlWiden(*p))) ++p;
    return p;
}

// An empty range counts as whitespace too.
bool OnlyWhitespace(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (!IsXmlWhitespace(*p)) return false;
    return true;
}

} // namespace

// Returns false so that callers can record and fail in one statement. It leaves m_pos where it is,
// and GetErrorPosition derives line and column from that.
bool XmlParser::Error(int number, const std::string& text)
{
    m_errorNumber = number;
    m_errorText = text;
    return false;
}

void XmlParser::SkipWhitespace()
{
    while (IsXmlWhitespace(*m_pos)) ++m_pos;
}

// Looks ahead without moving m_pos. The comparison ends at the first difference, so it does not
// run beyond the text's closing NUL.
bool XmlParser::At(const char* literal) const
{
    const char* p = m_pos;
    for (; *literal; ++p, ++literal)
        if (*p != *literal) return false;
    return true;
}

bool XmlParser::AtNoCase(const char* literal) const { return StartsWithNoCase(m_pos, literal); }

// The text has to stay in memory for as long as GetErrorPosition may be called, because
// m_textStart and m_pos keep pointing into it. With a null argument it returns before resetting
// anything, so an earlier error stays in place.
bool XmlParser::Parse(XmlDocument* document, const char* text)
{
    if (!document || !text) return false;
    m_document = document;
    // Each parse reports its own error, never one left over from an earlier parse.
    m_errorNumber = 0;
    m_errorText.clear();
    m_textStart = text;
    m_pos = text;
    m_depth = 0;
    m_arena = document->Arena();
    // The remembered name lives in the pool of the previous document's arena, so it must not carry
    // over into this parse.
    m_lastName = nullptr;
    m_open.clear();
    m_pending.clear();
    m_bytes.clear();
    // After a failure some elements are still open. Closing them from the innermost outwards hangs
    // what was read so far into the document, so the unfinished nodes have an owner. After a
    // success none are left.
    bool ok = ParseDocument();
    while (!m_open.empty()) CloseElement(false);
    return ok;
}

// Nodes at document level are added directly. Inside an element they wait in m_pending, since the
// size of its child list is known only when it closes.
void XmlParser::Attach(XmlNode* parent, XmlNode* node)
{
    if (parent == m_document || m_open.empty())
        parent->AddChild(node);
    else
        m_pending.push_back(node);
}

// The closing element owns everything above its two bases. If it opened with 2 nodes pending and
// there are now 6, it takes the last 4, m_pending is cut back to 2, and the element itself becomes
// the third entry for its parent.
void XmlParser::CloseElement(bool trim)
{
    // Copied, because the pop destroys the entry on the stack.
    const Open open = m_open.back();
    m_open.pop_back();
    XmlNode* element = open.element;

    const char* attributes = m_bytes.data() + open.byteBase;
    const char* text = attributes + open.attributeLength;
    // Whatever follows the attributes in this element's slice is its text; inner elements have
    // already removed their own bytes.
    size_t textLength = m_bytes.size() - open.byteBase - open.attributeLength;
    if (trim) Xml::TrimSpan(text, textLength);
    // One arena block per element: its child list, then its attributes and text.
    size_t count = m_pending.size() - open.childBase;
    size_t total = open.attributeLength + textLength;
    char* block = nullptr;
    if ((count > 0 || total > 0) && count <= UINT32_MAX && total <= UINT32_MAX)
        block = static_cast<char*>(
            m_arena->Allocate(count * sizeof(XmlNode*) + total, count > 0 ? alignof(XmlNode*) : 1));
    if (block) {
        // With no children this pointer only marks where the bytes begin, and PackedBytes() finds
        // them there because the child count is 0. An element with nothing to store gets no block
        // and keeps a null list.
        XmlNode** children = reinterpret_cast<XmlNode**>(block);
        if (count > 0) std::memcpy(children, m_pending.data() + open.childBase, count * sizeof(XmlNode*));
        for (size_t i = 0; i < count; ++i) children[i]->m_parent = element;
        char* bytes = block + count * sizeof(XmlNode*);
        std::memcpy(bytes, attributes, open.attributeLength);
        std::memcpy(bytes + open.attributeLength, text, textLength);
        element->m_children = children;
        element->m_childCount = static_cast<uint32_t>(count);
        element->m_attributeLength = static_cast<uint32_t>(open.attributeLength);
        element->m_textLength = static_cast<uint32_t>(textLength);
    } else if (count > 0 || total > 0) {
        // No arena block for it: the node keeps all on the heap instead.
        element->SetOwnBytes(attributes, open.attributeLength, text, textLength);
        for (size_t i = open.childBase; i < m_pending.size(); ++i) element->AddChild(m_pending[i]);
    }
    // The stacks must shrink before Attach runs, as Attach may push the element onto m_pending and
    // it would otherwise be cut off again.
    m_pending.resize(open.childBase);
    m_bytes.resize(open.byteBase);
    Attach(m_open.empty() ? static_cast<XmlNode*>(m_document) : m_open.back().element, element);
}

void XmlParser::GetErrorPosition(int& line, int& column, const char*& lineStart) const
{
    if (!m_textStart || !m_pos) {
        line = 0;
        column = 0;
        lineStart = nullptr;
        return;
    }
    line = 1;
    column = 1;
    lineStart = m_textStart;
    for (const char* p = m_textStart; p < m_pos && *p; ++p) {
        if (*p == '\n') {
            ++line;
            column = 1;
            lineStart = p + 1;
        } else {
            ++column;
        }
    }
}

bool XmlParser::ParseDocument()
{
    if (!ParseProlog()) return false;
    bool found = false;
    // ParseElement does not skip blanks itself; ParseProlog has to leave m_pos directly on the
    // root's opening bracket.
    if (!ParseElement(m_document, found)) return false;
    if (!found) return Error(1, "Document must have at least one element.");
    for (;;) {
        bool misc = false;
        if (!ParseMisc(m_document, misc)) return false;
        if (!misc) break;
    }
    // Anything after the root element and its trailing comments is ignored.
    return true;
}

bool XmlParser::ParseProlog()
{
    SkipWhitespace();
    bool found = false;
    if (!ParseXMLDecl(found)) return false;
    // ParseMisc takes one item at a time, so the loop runs until it finds nothing more.
    for (;;) {
        bool misc = false;
        if (!ParseMisc(m_document, misc)) return false;
        if (!misc) break;
    }
    bool doctype = false;
    if (!ParseDoctype(doctype)) return false;
    if (doctype) {
        for (;;) {
            bool misc = false;
            if (!ParseMisc(m_document, misc)) return false;
            if (!misc) break;
        }
    }
    return true;
}

// The parts are tried in a fixed order: version, which is required, then encoding and standalone,
// which may be missing. A document without a declaration is accepted.
bool XmlParser::ParseXMLDecl(bool& found)
{
    found = false;
    SkipWhitespace();
    if (!At("<?xml")) return true;
    found = true;
    m_pos += 5;
    if (!ParseVersionInfo()) return false;
    if (!ParseEncodingDecl()) return false;
    if (!ParseSDDecl()) return false;
    SkipWhitespace();
    if (!At("?>")) return Error(23, "XMLDecl must close with \"?>\"");
    m_pos += 2;
    return true;
}

bool XmlParser::ParseVersionInfo()
{
    SkipWhitespace();
    if (!At("version")) return Error(24, "\"version\" not found in XML Declaration.");
    m_pos += 7;
    SkipWhitespace();
    if (*m_pos != '=') return Error(24, "= not found after \"version\".");
    ++m_pos;
    SkipWhitespace();
    std::string value;
    if (!ParseQuoted(IsVersionNumChar, value)) return Error(26, "Invalid text found in VersionNum.");
    m_document->SetVersion(value);
    return true;
}

bool XmlParser::ParseEncodingDecl()
{
    SkipWhitespace();
    // Not an error: m_pos has moved past blanks only, so the next part can be tried at the same
    // place.
    if (!At("encoding")) return true;
    m_pos += 8;
    SkipWhitespace();
    if (*m_pos != '=') return Error(80, "Encoding Declaration must contain an equals sign.");
    ++m_pos;
    SkipWhitespace();
    std::string value;
    if (!ParseQuoted(IsEncNameChar, value)) return Error(81, "Illegal character found in encoding name.");
    m_document->SetEncoding(value);
    return true;
}

bool XmlParser::ParseSDDecl()
{
    SkipWhitespace();
    if (!At("standalone")) return true;
    m_pos += 10;
    SkipWhitespace();
    if (*m_pos != '=') return Error(32, "SDDecl must contain an equals sign.");
    ++m_pos;
    SkipWhitespace();
    char q = *m_pos;
    if (q == '\'' || q == '"') {
        // Position 0 is the opening quote and 1 to 3 are the word, so the closing quote must be at
        // 4 and the whole takes 5 bytes. It is looked at only after the three letters matched,
        // which rules out an earlier NUL.
        if (std::strncmp(m_pos + 1, "yes", 3) == 0 && m_pos[4] == q) {
            m_pos += 5;
            m_document->SetStandalone("yes");
            return true;
        }
        if (std::strncmp(m_pos + 1, "no", 2) == 0 && m_pos[3] == q) {
            m_pos += 4;
            m_document->SetStandalone("no");
            return true;
        }
    }
    return Error(32, "SDDecl must be 'yes', 'no', \"yes\" or \"no\".");
}

// Records no error itself, since each caller has its own number and message. The closing quote
// must be the same character as the opening one, and an empty value is accepted.
bool XmlParser::ParseQuoted(bool (*charClass)(uint16_t), std::string& value)
{
    char q = *m_pos;
    if (q != '\'' && q != '"') return false;
    const char* p = m_pos + 1;
    const char* start = p;
    while (*p != q) {
        if (*p == 0 || !charClass(XmlWiden(*p))) {
            // Moved to the offending byte so that the reported position points at it and not at
            // the opening quote.
            m_pos = p;
            return false;
        }
        ++p;
    }
    value.assign(start, p);
    m_pos = p + 1;
    return true;
}

// Takes a single item: a run of whitespace, a comment or a processing instruction. Whitespace
// counts as found, so the calling loops go on after it.
bool XmlParser::ParseMisc(XmlNode* parent, bool& found)
{
    found = false;
    if (IsXmlWhitespace(*m_pos)) {
        SkipWhitespace();
        found = true;
        return true;
    }
    if (!ParseComment(parent, found)) return false;
    if (found) return true;
    return ParsePI(parent, found);
}

bool XmlParser::ParseComment(XmlNode* parent, bool& found)
{
    found = false;
    if (!At("<!--")) return true;
    found = true;
    m_pos += 4;
    const char* start = m_pos;
    for (;;) {
        char c = *m_pos;
        // Two hyphens may stand only directly before the closing bracket. So a--b is refused, and
        // so is a comment whose text ends in a hyphen, because three hyphens then stand in a row.
        if (c == '-' && m_pos[1] == '-') {
            if (m_pos[2] != '>') return Error(15, "Illegal character found in comment");
            break;
        }
        if (c == 0 || !IsXmlChar(XmlWiden(c))) return Error(15, "Illegal character found in comment");
        ++m_pos;
    }
    // The text is taken before m_pos steps over the three closing characters, so they are not part
    // of it.
    XmlNode* comment = m_document->NewComment(std::string(start, m_pos));
    m_pos += 3;
    if (comment) Attach(parent, comment);
    return true;
}

bool XmlParser::ParsePI(XmlNode* parent, bool& found)
{
    found = false;
    if (!At("<?")) return true;
    found = true;
    m_pos += 2;
    const char* nameStart = m_pos;
    const char* nameEnd = SkipName(m_pos);
    std::string target(nameStart, nameEnd);
    // The length test limits this to the exact target xml in upper or lower case; a longer target
    // that begins with it is allowed.
    if (target.empty() || (target.size() == 3 && StartsWithNoCase(nameStart, "xml")))
        return Error(16, "Processing instruction target name is required.");
    m_pos = nameEnd;
    // With two blanks after the target, the second one stays at the front of the data.
    if (IsXmlWhitespace(*m_pos)) ++m_pos; // exactly one separating blank belongs to no side
    const char* dataStart = m_pos;
    for (;;) {
        char c = *m_pos;
        if (c == '?' && m_pos[1] == '>') break;
        if (c == 0 || !IsXmlChar(XmlWiden(c))) return Error(16, "Illegal character found in processing instruction.");
        ++m_pos;
    }
    XmlNode* pi = m_document->NewProcessingInstruction(target, std::string(dataStart, m_pos));
    m_pos += 2;
    if (pi) Attach(parent, pi);
    return true;
}

// Steps over the declaration without storing anything from it. Quoted strings and the bracketed
// part are skipped as units, so a closing angle bracket inside them does not end the declaration.
bool XmlParser::ParseDoctype(bool& found)
{
    found = false;
    SkipWhitespace();
    if (!AtNoCase("<!DOCTYPE")) return true;
    m_pos += 9;
    for (;;) {
        char c = *m_pos;
        if (c == 0) return Error(28, "DOCTYPE not closed with \">\"");
        if (c == '[') {
            ++m_pos;
            while (*m_pos != ']') {
                if (*m_pos == 0) return Error(28, "Square bracket in DOCTYPE not closed with \"]\"");
                ++m_pos;
            }
            ++m_pos;
        } else if (c == '"' || c == '\'') {
            ++m_pos;
            while (*m_pos != c) {
                if (*m_pos == 0) return Error(28, "DOCTYPE not closed with \">\"");
                ++m_pos;
            }
            ++m_pos;
        } else if (c == '>') {
            ++m_pos;
            found = true;
            return true;
        } else {
            ++m_pos;
        }
    }
}

// Reads one element with its whole subtree, recursing through ParseContent. When it returns false
// after the element was opened, the element stays on m_open for Parse to close.
bool XmlParser::ParseElement(XmlNode* parent, bool& found)
{
    found = false;
    if (m_pos[0] != '<' || m_pos[1] == '?' || m_pos[1] == '!' || m_pos[1] == '/') return true;
    found = true;
    // Each level of nesting uses call stack, so the depth is bounded. The counter rises only
    // around ParseContent: the root is checked at depth 0, and an element that closes itself adds
    // no level.
    if (m_depth >= MaxDepth)
        return Error(39, "Elements are nested more than " + std::to_string(MaxDepth) + " levels deep.");
    ++m_pos;
    const char* nameStart = m_pos;
    const char* nameEnd = SkipName(m_pos);
    if (nameEnd == nameStart) return Error(40, "Start tag must have a valid name.");
    const size_t nameLength = static_cast<size_t>(nameEnd - nameStart);
    m_pos = nameEnd;
    // Runs of elements of one name are the rule (an NZB's segments): the last name
    // spares most look-ups in the pool.
    const std::string* name = m_lastName;
    // Length is compared first, so memcmp works on two ranges of equal size. Intern is called only
    // when the name differs from the last one.
    if (!name || name->size() != nameLength || std::memcmp(name->data(), nameStart, nameLength) != 0)
        name = m_lastName = m_arena->Intern(nameStart, nameLength);
    void* memory = XmlNode::AllocateInArena(*m_arena, sizeof(XmlElement));
    if (!memory) return Error(39, "Out of memory.");
    XmlElement* element = new (memory) XmlElement(name);
    element->m_parent = parent;
    // The current stack sizes become this element's bases. The attribute length is filled in once
    // the list has been read.
    m_open.push_back(Open{element, m_pending.size(), m_bytes.size(), 0});
    m_attributes.clear();
    m_attributePairs.clear();
    bool ok = true;
    for (;;) {
        SkipWhitespace();
        bool read = false;
        if (!ParseAttribute(element, read)) {
            ok = false;
            break;
        }
        if (!read) break;
    }
    // Packed once for the whole list: inserting each attribute into the sorted bytes would
    // take time quadratic in their number (a hostile file may carry hundreds of thousands).
    XmlAttributes::PackInto(m_attributes, m_attributePairs);
    // The attributes have to be the first bytes of the element's slice, as CloseElement splits it
    // into attributes and text by attributeLength alone.
    m_bytes += m_attributes;
    m_open.back().attributeLength = m_attributes.size();
    // Checked only after packing, so an element with a bad attribute still keeps the ones read
    // before it.
    if (!ok) return false;
    SkipWhitespace();
    if (At("/>")) {
        m_pos += 2;
        // No content was read, so there is no text to trim.
        CloseElement(false);
        return true;
    }
    // Neither "/>" nor ">": the byte where the attribute list ended is no attribute name.
    if (*m_pos != '>') return Error(5, "Illegal character found in attribute name.");
    ++m_pos;
    ++m_depth;
    ok = ParseContent(element);
    --m_depth;
    if (!ok) return false;
    SkipWhitespace();
    bool endTag = false;
    // ParseContent also stops without an error at the end of the text or at markup it does not
    // know; the missing end tag is then reported here.
    if (!ParseETag(element, endTag)) return false;
    if (!endTag) return Error(39, "Non-empty element must have an End Tag.");
    CloseElement((m_options & OptionTrimText) != 0);
    return true;
}

// True with read unset means the list has ended. A name given twice is no error: both pairs are
// gathered, and PackInto keeps the later one.
bool XmlParser::ParseAttribute(XmlNode* element, bool& read)
{
    read = false;
    std::string name;
    if (!ParseName(name)) return true; // the end of the list; the element decides what follows
    SkipWhitespace();
    if (*m_pos != '=') return Error(41, "Attribute must contain equals sign.");
    ++m_pos;
    SkipWhitespace();
    std::string value;
    if (!ParseAttValue(value)) return false;
    // Gathered apart while the list is read: the element's bytes are placed at its end.
    (void)element;
    m_attributePairs.emplace_back(std::move(name), std::move(value));
    read = true;
    return true;
}

// Copies plain stretches in one go and decodes references between them. The other kind of quote is
// an ordinary character here, so a value in double quotes may contain single ones.
bool XmlParser::ParseAttValue(std::string& value)
{
    char q = *m_pos;
    if (q != '\'' && q != '"') return Error(10, "Attribute value must start with \" or '.");
    ++m_pos;
    for (;;) {
        const char* run = m_pos;
        while (*m_pos != q && *m_pos != '&' && *m_pos != 0 && IsXmlChar(XmlWiden(*m_pos))) ++m_pos;
        value.append(run, m_pos);
        char c = *m_pos;
        if (c == q) {
            ++m_pos;
            return true;
        }
        if (c == '&') {
            if (!ParseReference(value)) return false;
            // The reference has moved m_pos past the ampersand, so each round makes progress.
            continue;
        }
        return Error(10, "Illegal character found in attribute value.");
    }
}

// Takes one item a round until no method finds any. Text is tried first: a run of blanks is
// consumed but reported as not found, so the markup behind it is examined in the same round.
bool XmlParser::ParseContent(XmlNode* element)
{
    for (;;) {
        bool found = false;
        if (!ParseCharData(element, found)) return false;
        if (!found && !ParsePI(element, found)) return false;
        if (!found && !ParseComment(element, found)) return false;
        if (!found && !ParseElement(element, found)) return false;
        if (!found) return true;
    }
}

// Runs made only of whitespace are dropped. The others are joined into a single text for the
// element, whatever children stand between them: a, a child, then b gives the text ab, since the
// child cuts m_bytes back to where it began.
bool XmlParser::ParseCharData(XmlNode* element, bool& found)
{
    found = false;
    const char* start = m_pos;
    const char* p = m_pos;
    while (*p != '<' && *p != '&' && *p != 0) ++p;
    if (*p != '&') {
        // The common case: no references, the run is used straight from the buffer.
        m_pos = p;
        if (p == start || OnlyWhitespace(start, p)) return true;
        (void)element; // the innermost open element: its text grows at the end of m_bytes
        m_bytes.append(start, p);
        found = true;
        return true;
    }
    // With a reference the text differs from the buffer, so it is built in a string of its own
    // first.
    std::string run(start, p);
    m_pos = p;
    for (;;) {
        if (*m_pos == '&') {
            if (!ParseReference(run)) return false;
            continue;
        }
        if (*m_pos == '<' || *m_pos == 0) break;
        const char* chunk = m_pos;
        while (*m_pos != '<' && *m_pos != '&' && *m_pos != 0) ++m_pos;
        run.append(chunk, m_pos);
    }
    // The test looks at the decoded text, so blanks written as character references count as
    // whitespace too.
    if (run.empty() || OnlyWhitespace(run.data(), run.data() + run.size())) return true;
    m_bytes += run;
    found = true;
    return true;
}

// A number sign after the ampersand means a numeric reference; anything else is treated as a named
// one.
bool XmlParser::ParseReference(std::string& out)
{
    if (m_pos[0] == '&' && m_pos[1] == '#') return ParseCharRef(out);
    return ParseEntityRef(out);
}

// Reads the digits up to the semicolon and appends a single byte. Hexadecimal 41 gives 4, then 4 *
// 16 + 1 = 65; decimal 65 gives 6, then 6 * 10 + 5 = 65; both append the letter A. Only a
// lower-case x introduces the hexadecimal form.
bool XmlParser::ParseCharRef(std::string& out)
{
    m_pos += 2;
    uint32_t number = 0;
    if (*m_pos == 'x') {
        ++m_pos;
        while (*m_pos != ';') {
            if (!IsHexDigit(XmlWiden(*m_pos))) return Error(66, "Illegal character in CharRef hex value.");
            number = (number << 4) | static_cast<uint32_t>(HexDigitValue(XmlWiden(*m_pos)));
            ++m_pos;
        }
    } else {
        // Held in 64 bits so that multiplying by ten cannot overflow before the clamp below.
        int64_t value = 0;
        while (*m_pos != ';') {
            if (!IsDigitChar(XmlWiden(*m_pos))) return Error(66, "Illegal character in CharRef decimal value.");
            value = value * 10 + (*m_pos - '0');
            if (value > INT32_MAX) value = INT32_MAX; // saturates, as a signed 32-bit number
            ++m_pos;
        }
        number = static_cast<uint32_t>(value);
    }
    ++m_pos;
    out += static_cast<char>(number & 0xFF);
    return true;
}

bool XmlParser::ParseEntityRef(std::string& out)
{
    ++m_pos; // the "&"
    // This test only asks whether the text starts like a known name, in either case. If it does
    // not, the ampersand is kept and the characters after it are read as ordinary text.
    if (!AtNoCase("amp") && !AtNoCase("lt") && !AtNoCase("gt") && !AtNoCase("apos") && !AtNoCase("quot")) {
        // A lone ampersand in text (AT&T) stands for itself.
        out += '&';
        return true;
    }
    std::string name;
    // The full name must now match exactly in lower case: AMP or ltd pass the test above but end
    // in error 68.
    ParseName(name);
    char c;
    if (name == "amp")
        c = '&';
    else if (name == "lt")
        c = '<';
    else if (name == "gt")
        c = '>';
    else if (name == "apos")
        c = '\'';
    else if (name == "quot")
        c = '"';
    else
        return Error(68, name + " is not a known entity name.");
    if (*m_pos != ';') return Error(68, "Entity reference must end with a semicolon.");
    ++m_pos;
    out += c;
    return true;
}

// An end tag must repeat the start tag's name byte for byte, so case matters. Blanks are allowed
// between the name and the closing bracket, but not before the name.
bool XmlParser::ParseETag(XmlNode* element, bool& found)
{
    found = false;
    if (!At("</")) return true;
    found = true;
    m_pos += 2;
    const char* nameStart = m_pos;
    const char* nameEnd = SkipName(m_pos);
    const std::string& expected = element->Name();
    if (nameEnd == nameStart) return Error(42, "End Tag mismatch. Was expecting \"" + expected + "\"");
    m_pos = nameEnd;
    if (static_cast<size_t>(nameEnd - nameStart) != expected.size() ||
        std::memcmp(nameStart, expected.data(), expected.size()) != 0)
        return Error(42, "End Tag mismatch. Was expecting \"" + expected + "\"");
    SkipWhitespace();
    if (*m_pos != '>') return Error(42, "End Tag must close with \">\".");
    ++m_pos;
    return true;
}

// On failure neither name nor m_pos changes and no error is recorded, which lets ParseAttribute
// treat a missing name as the end of the list.
bool XmlParser::ParseName(std::string& name)
{
    const char* end = SkipName(m_pos);
    if (end == m_pos) return false;
    name.assign(m_pos, end);
    m_pos = end;
    return true;
}
