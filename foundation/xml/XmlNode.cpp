#include "foundation/xml/XmlNode.h"

#include <algorithm>
#include <new>

#include "foundation/xml/Xml.h"

namespace {

// Packed form: 4-byte little-endian length, name, 4-byte length, value; repeated.
uint32_t ReadLength(const std::string& data, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + at;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void AppendLength(std::string& out, size_t n)
{
    const char b[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    out.append(b, 4);
}

size_t EntryEnd(const std::string& data, size_t at)
{
    size_t valueAt = at + 4 + ReadLength(data, at);
    return valueAt + 4 + ReadLength(data, valueAt);
}

} // namespace

XmlAttributes::Pair XmlAttributes::const_iterator::operator*() const
{
    const std::string& d = *m_data;
    uint32_t nameLength = ReadLength(d, m_offset);
    size_t valueAt = m_offset + 4 + nameLength;
    return Pair(d.substr(m_offset + 4, nameLength), d.substr(valueAt + 4, ReadLength(d, valueAt)));
}

XmlAttributes::const_iterator& XmlAttributes::const_iterator::operator++()
{
    m_offset = EntryEnd(*m_data, m_offset);
    return *this;
}

size_t XmlAttributes::size() const
{
    size_t n = 0;
    for (size_t at = 0; at < m_data.size(); at = EntryEnd(m_data, at)) ++n;
    return n;
}

bool XmlAttributes::Find(const std::string& name, std::string& value) const
{
    for (size_t at = 0; at < m_data.size(); at = EntryEnd(m_data, at)) {
        uint32_t nameLength = ReadLength(m_data, at);
        if (m_data.compare(at + 4, nameLength, name) == 0) {
            size_t valueAt = at + 4 + nameLength;
            value.assign(m_data, valueAt + 4, ReadLength(m_data, valueAt));
            return true;
        }
    }
    return false;
}

void XmlAttributes::Set(const std::string& name, const std::string& value)
{
    size_t at = 0;
    while (at < m_data.size()) {
        uint32_t nameLength = ReadLength(m_data, at);
        int c = m_data.compare(at + 4, nameLength, name);
        if (c == 0) {
            size_t valueAt = at + 4 + nameLength;
            std::string length;
            AppendLength(length, value.size());
            m_data.replace(valueAt, 4 + ReadLength(m_data, valueAt), length + value);
            return;
        }
        if (c > 0) break;
        at = EntryEnd(m_data, at);
    }
    if (at == m_data.size()) {
        // Attributes mostly arrive in name order: append in place without a temporary.
        m_data.reserve(m_data.size() + 8 + name.size() + value.size());
        AppendLength(m_data, name.size());
        m_data += name;
        AppendLength(m_data, value.size());
        m_data += value;
        return;
    }
    std::string entry;
    AppendLength(entry, name.size());
    entry += name;
    AppendLength(entry, value.size());
    entry += value;
    m_data.insert(at, entry);
}

XmlNode::XmlNode() = default;

XmlNode::~XmlNode()
{
    // Last child first, each through its own destructor.
    for (size_t i = m_children.size(); i > 0; --i) delete m_children[i - 1];
}

bool XmlNode::LessThan(const XmlNode& other) const
{
    const std::string& key = m_parent ? m_parent->m_index.GetKeyName() : std::string();
    if (key.empty()) return m_text < other.m_text;
    XmlNode* mine = nullptr;
    XmlNode* theirs = nullptr;
    bool haveMine = FindChild(key, mine);
    bool haveTheirs = other.FindChild(key, theirs);
    if (!haveMine) return haveTheirs;
    if (!haveTheirs) return false;
    return mine->m_text < theirs->m_text;
}

void XmlNode::SetTextTyped(int32_t number) { m_text = std::to_string(number); }

XmlNode* XmlNode::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

std::string XmlNode::GetAttribute(const std::string& name) const
{
    std::string value;
    m_attributes.Find(name, value);
    return value;
}

void XmlNode::SetAttribute(const std::string& name, const std::string& value) { m_attributes.Set(name, value); }

void XmlNode::AddChild(XmlNode* node)
{
    if (!node) return;
    m_children.push_back(node);
    node->m_parent = this;
}

XmlNode* XmlNode::RemoveChild(int index)
{
    if (index < 0 || index >= GetChildCount()) return nullptr;
    XmlNode* node = m_children[static_cast<size_t>(index)];
    m_children.erase(m_children.begin() + index);
    node->m_parent = nullptr;
    return node;
}

bool XmlNode::FindChildIndex(const std::string& name, int& index) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->m_name == name) {
            index = static_cast<int>(i);
            return true;
        }
    }
    index = -1;
    return false;
}

bool XmlNode::FindChild(const std::string& name, XmlNode*& node) const
{
    int index;
    node = FindChildIndex(name, index) ? m_children[static_cast<size_t>(index)] : nullptr;
    return node != nullptr;
}

bool XmlNode::FindChildWhere(const std::string& name, const std::string& keyName, const std::string& keyValue,
                             int& index) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        const XmlNode* child = m_children[i];
        if (child->m_name != name) continue;
        if (keyName.empty()) {
            index = static_cast<int>(i);
            return true;
        }
        for (const XmlNode* grandchild : child->m_children) {
            if (grandchild->m_name == keyName && grandchild->m_text == keyValue) {
                index = static_cast<int>(i);
                return true;
            }
        }
    }
    index = -1;
    return false;
}

bool XmlNode::HasChildWhere(const std::string& name, const std::string& keyName, const std::string& keyValue,
                            XmlNode*& node) const
{
    int index;
    node = FindChildWhere(name, keyName, keyValue, index) ? m_children[static_cast<size_t>(index)] : nullptr;
    return node != nullptr;
}

XmlNode* XmlNode::FindOrCreate(const std::string& path, const std::string& keyName, const std::string& keyValue,
                               bool create)
{
    XmlNode* current = this;
    size_t start = 0;
    for (;;) {
        size_t sep = path.find_first_of("\\/", start);
        if (sep == std::string::npos) break;
        if (sep > start) { // an empty piece (leading, doubled or trailing separator) is skipped
            std::string piece = path.substr(start, sep - start);
            XmlNode* next = nullptr;
            if (!current->FindChild(piece, next)) {
                if (!create) return nullptr;
                next = new (std::nothrow) XmlElement(piece);
                if (!next) return nullptr;
                current->AddChild(next);
            }
            current = next;
        }
        start = sep + 1;
    }
    if (start >= path.size()) return current; // empty path, or it ends in a separator
    std::string last = path.substr(start);
    XmlNode* found = nullptr;
    if (current->HasChildWhere(last, keyName, keyValue, found)) return found;
    if (!create) return nullptr;
    XmlNode* node = new (std::nothrow) XmlElement(last);
    if (!node) return nullptr;
    if (!keyName.empty()) {
        XmlNode* key = new (std::nothrow) XmlElement(keyName);
        if (!key) {
            delete node;
            return nullptr;
        }
        key->SetText(keyValue);
        node->AddChild(key);
    }
    current->AddChild(node);
    return node;
}

bool XmlNode::SetChildText(const std::string& path, const std::string& value)
{
    XmlNode* node = FindOrCreate(path, std::string(), std::string(), true);
    if (!node) return false;
    node->m_text = value;
    return true;
}

std::string XmlNode::GetChildText(const std::string& path, const std::string& defaultText)
{
    XmlNode* node = FindOrCreate(path, std::string(), std::string(), false);
    return node ? node->m_text : defaultText;
}

bool XmlNode::SetChildTextTyped(const std::string& path, int32_t number)
{
    XmlNode* node = FindOrCreate(path, std::string(), std::string(), true);
    if (!node) return false;
    node->SetTextTyped(number);
    return true;
}

// ---- writer ----

bool XmlNode::Put(FILE* file, const std::string& s)
{
    if (s.empty()) return true;
    return std::fwrite(s.data(), 1, s.size(), file) == s.size();
}

bool XmlNode::Write(FILE* file, int depth, bool indent) const
{
    const std::string pad(static_cast<size_t>(depth) * 4, ' ');
    std::string out;
    if (indent) out += pad;
    out += '<';
    out += m_name;
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        const XmlAttributes::Pair attr = *it;
        if (attr.first.empty()) continue;
        out += ' ';
        out += attr.first;
        out += "=\"";
        XmlEscapeText(out, attr.second, '"');
        out += '"';
    }
    if (m_text.empty() && m_children.empty()) {
        out += "/>\r\n";
        return Put(file, out);
    }
    out += '>';
    XmlEscapeText(out, m_text, 0);
    bool ok = true;
    if (!m_children.empty()) {
        if (m_text.empty()) out += "\r\n";
        ok = Put(file, out);
        out.clear();
        for (size_t i = 0; i < m_children.size(); ++i) {
            bool childIndent = !(i == 0 && !m_text.empty());
            if (!m_children[i]->Write(file, depth + 1, childIndent)) ok = false;
        }
        out += pad;
    }
    out += "</";
    out += m_name;
    out += ">\r\n";
    return Put(file, out) && ok;
}

XmlElement::XmlElement(const std::string& name)
{
    m_type = TypeElement;
    m_name = name;
}

XmlCharacterData::XmlCharacterData() { m_type = TypeNone; }

XmlComment::XmlComment(const std::string& text)
{
    m_type = TypeComment;
    m_value = text;
}

bool XmlComment::Write(FILE* file, int depth, bool indent) const
{
    std::string out;
    if (indent) out.assign(static_cast<size_t>(depth) * 4, ' ');
    out += "<!--";
    out += m_value;
    out += "-->";
    // Written with the indent flag set, the comment shares its line with what follows.
    if (!indent) out += "\r\n";
    return Put(file, out);
}

XmlProcessingInstruction::XmlProcessingInstruction(const std::string& target, const std::string& data)
{
    m_type = TypeProcessingInstruction;
    m_name = target;
    m_value = data;
}

bool XmlProcessingInstruction::Write(FILE* file, int depth, bool indent) const
{
    std::string out;
    if (indent) out.assign(static_cast<size_t>(depth) * 4, ' ');
    out += "<?";
    out += m_name;
    if (!m_value.empty()) {
        out += ' ';
        out += m_value;
    }
    out += "?>\r\n";
    return Put(file, out);
}
