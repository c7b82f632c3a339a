/*
 * Implements the nodes of the XML tree in two storage forms and the writer that prints them. A
 * parsed node borrows its name from a pool and reads its child list, attributes and text from one
 * arena block, while an edited or hand-made node keeps them in a heap-allocated Edited record.
 * Own() is the gate between the two: setters and child changes call it first, and it copies the
 * arena data across once. Readers such as TextView() and AttributeBytes() look at whichever form
 * is current. A one-word header in front of each node tells the delete paths whether to free the
 * memory or only drop a hold on an arena.
 */
#include "foundation/xml/XmlNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/xml/Xml.h"
#include "foundation/xml/XmlArena.h"
#include "foundation/xml/XmlDocument.h"

namespace {

// One word in front of every node allocated through XmlNode's operators or in an arena:
// kHeapNode for a heap node; for an arena node, null or, once it was taken out of its
// document, its hold on the arena (released after the node is gone, since the node's
// memory is in that arena). One word keeps a parsed NZB of 300,000 elements small.
struct NodeHeader {
    std::shared_ptr<XmlArena>* arenaHold;
};
constexpr size_t kHeaderSize = sizeof(NodeHeader);
// A node starts right after its header, so it is aligned for pointers only if the header size is a
// multiple of pointer alignment.
static_assert(kHeaderSize % alignof(void*) == 0, "node header breaks alignment");
// The value 1 can be neither null nor the address of an aligned shared_ptr, so one word tells
// three cases apart: heap node, arena node without a hold, arena node with one.
std::shared_ptr<XmlArena>* const kHeapNode = reinterpret_cast<std::shared_ptr<XmlArena>*>(uintptr_t(1));

// Valid only for memory that came from XmlNode's allocating operators or AllocateInArena, since it
// steps back kHeaderSize bytes from the node without any check.
NodeHeader* HeaderOf(const void* node)
{
    return reinterpret_cast<NodeHeader*>(static_cast<char*>(const_cast<void*>(node)) - kHeaderSize);
}

bool IsHeapNode(const NodeHeader* header) { return header->arenaHold == kHeapNode; }

// Drops an arena node's hold on its arena, after the node itself is gone: this may free
// the arena and with it the header.
void ReleaseArenaHold(NodeHeader* header)
{
    std::shared_ptr<XmlArena>* hold = header->arenaHold;
    // Cleared before the delete, because the header itself may lie in the arena that the delete
    // frees. For a node without a hold the delete gets null and does nothing.
    header->arenaHold = nullptr;
    delete hold;
}

// What both of XmlNode's delete operators do with a node's memory.
void FreeNodeMemory(void* p)
{
    if (!p) return;
    // The node's destructor has already run here; the header in front of it is still intact and
    // decides what happens to the block.
    NodeHeader* header = HeaderOf(p);
    if (IsHeapNode(header))
        std::free(header);
    else
        ReleaseArenaHold(header); // the memory goes with the arena
}

// Returns one string with a fixed address, so nodes can keep a pointer to it as their name and
// callers can hold a reference to it.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

// Packed form: length, name, length, value; repeated. Each length is stored 7 bits a byte,
// low group first, the high bit set on every byte but the last.
size_t ReadLength(const char* data, size_t& at)
{
    // The bytes 0xAC 0x02 give 44 from the low seven bits of the first, plus 2 shifted left by 7,
    // which is 256: together 300. The offset ends up on the first byte after the length.
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char b = static_cast<unsigned char>(data[at++]);
        n |= static_cast<size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return n;
    }
}

void AppendLength(std::string& out, size_t n)
{
    // For 300 the loop writes 44 with the high bit set (0xAC) and leaves 2, which the last line
    // writes as 0x02. Lengths up to 127 skip the loop and take one byte.
    while (n >= 0x80) {
        out += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    out += static_cast<char>(n);
}

void AppendEntry(std::string& out, const std::string& name, const std::string& value)
{
    AppendLength(out, name.size());
    out += name;
    AppendLength(out, value.size());
    out += value;
}

} // namespace

// The offset must be the start of an entry, as there is no bounds check here; callers loop while
// it is below the packed size. An attribute id with the value 7 is stored as 2, i, d, 1, 7, so
// reading it at offset 0 returns 5. The views point into data and go stale when that string
// changes.
size_t XmlAttributes::EntryAt(const char* data, size_t offset, std::string_view& name, std::string_view& value)
{
    size_t length = ReadLength(data, offset);
    name = std::string_view(data + offset, length);
    offset += length;
    length = ReadLength(data, offset);
    value = std::string_view(data + offset, length);
    return offset + length;
}

XmlAttributes::Pair XmlAttributes::const_iterator::operator*() const
{
    std::string_view name, value;
    EntryAt(m_data, m_offset, name, value);
    return Pair(std::string(name), std::string(value));
}

XmlAttributes::const_iterator& XmlAttributes::const_iterator::operator++()
{
    std::string_view name, value;
    m_offset = EntryAt(m_data, m_offset, name, value);
    return *this;
}

// Entries differ in length, so counting has to walk them all.
size_t XmlAttributes::CountIn(const char* data, size_t size)
{
    size_t n = 0;
    std::string_view name, value;
    for (size_t at = 0; at < size; at = EntryAt(data, at, name, value)) ++n;
    return n;
}

// Leaves value untouched when the name is absent. GetAttribute relies on this to return an empty
// string, so its callers cannot tell a missing attribute from an empty one.
bool XmlAttributes::FindIn(const char* data, size_t size, const std::string& name, std::string& value)
{
    std::string_view entryName, entryValue;
    for (size_t at = 0; at < size;) {
        at = EntryAt(data, at, entryName, entryValue);
        if (entryName == name) {
            value.assign(entryValue.data(), entryValue.size());
            return true;
        }
    }
    return false;
}

// Walks to the first entry whose name is not smaller than the new one, which keeps the order
// sorted and names unique. With a and c stored, setting b stops at c and inserts in front of it.
void XmlAttributes::SetIn(std::string& data, const std::string& name, const std::string& value)
{
    std::string_view entryName, entryValue;
    size_t at = 0;
    while (at < data.size()) {
        size_t next = EntryAt(data.data(), at, entryName, entryValue);
        int c = entryName.compare(name);
        if (c == 0) {
            std::string entry;
            AppendEntry(entry, name, value);
            // The whole entry is encoded anew, because a value of another size can also change how
            // many bytes its length takes.
            data.replace(at, next - at, entry);
            return;
        }
        if (c > 0) break;
        at = next;
    }
    if (at == data.size()) {
        // Attributes mostly arrive in name order: append in place without a temporary.
        AppendEntry(data, name, value);
        return;
    }
    std::string entry;
    AppendEntry(entry, name, value);
    data.insert(at, entry);
}

void XmlAttributes::PackInto(std::string& data, std::vector<Pair>& pairs)
{
    data.clear();
    // The sort must be stable: equal names stay in arrival order, so the last of a run is the
    // newest. The pairs a=1, b=2, a=3 become a=1, a=3, b=2, and the loop then packs a=3 and b=2.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i + 1 < pairs.size() && pairs[i + 1].first == pairs[i].first) continue; // a later one stands
        AppendEntry(data, pairs[i].first, pairs[i].second);
    }
}

// The heap form of a node's contents. The node's m_name points at name and its m_children at the
// storage of children, so each change to the vector must be followed by refreshing m_children and
// m_childCount.
struct XmlNode::Edited {
    std::string name;
    std::string value;
    std::string text;
    XmlAttributes attributes;
    std::vector<XmlNode*> children;
    XmlFastIndex<XmlNode> index;
};

void* XmlNode::operator new(size_t size)
{
    void* p = operator new(size, std::nothrow);
    if (!p) throw std::bad_alloc();
    return p;
}

void* XmlNode::operator new(size_t size, const std::nothrow_t&) noexcept
{
    // One block holds header and node. The caller gets the address after the header, and
    // FreeNodeMemory steps back to hand free() the address malloc returned.
    char* block = static_cast<char*>(std::malloc(size + kHeaderSize));
    if (!block) return nullptr;
    reinterpret_cast<NodeHeader*>(block)->arenaHold = kHeapNode;
    return block + kHeaderSize;
}

void XmlNode::operator delete(void* p) noexcept { FreeNodeMemory(p); }

// The language calls this form when a constructor throws after a nothrow new.
void XmlNode::operator delete(void* p, const std::nothrow_t&) noexcept { FreeNodeMemory(p); }

void* XmlNode::AllocateInArena(XmlArena& arena, size_t size)
{
    char* block = static_cast<char*>(arena.Allocate(size + kHeaderSize, alignof(XmlNode)));
    if (!block) return nullptr;
    // Null marks an arena node that relies on its document to keep the arena alive; RemoveChild
    // replaces it by a hold.
    reinterpret_cast<NodeHeader*>(block)->arenaHold = nullptr;
    return block + kHeaderSize;
}

// A pooled node must not reach free(), so its destructor is called directly. The hold is dropped
// afterwards, since that may release the very memory the destructor works on.
void XmlNode::Destroy(XmlNode* node)
{
    if (!(node->m_flags & FlagPooled)) {
        delete node;
        return;
    }
    NodeHeader* header = HeaderOf(node);
    node->~XmlNode();
    ReleaseArenaHold(header);
}

// Walks up from the node and stops at the nearest hold or at the document. A node moved into
// another document still finds the arena it was parsed into, because its own hold is met before
// the new document. The pooled flag is tested first, so HeaderOf is used only on nodes from an
// arena.
std::shared_ptr<XmlArena> XmlNode::FindArena() const
{
    for (const XmlNode* n = this; n; n = n->m_parent) {
        if (n->m_type == TypeDocument) return static_cast<const XmlDocument*>(n)->m_arena;
        if ((n->m_flags & FlagPooled) && HeaderOf(n)->arenaHold) return *HeaderOf(n)->arenaHold;
    }
    return nullptr;
}

// The name pointer is never left null, so Name() and the searches can dereference it without a
// check.
XmlNode::XmlNode() : m_name(&EmptyText()) {}

XmlNode::~XmlNode()
{
    // Children go before the Edited record, because m_children may point into that record's
    // vector.
    DestroyChildren();
    delete m_edited;
}

void XmlNode::DestroyChildren()
{
    // Last child first, each through its own destructor.
    for (uint32_t i = m_childCount; i > 0; --i)
        Destroy(m_children[i - 1]);
    // Only the nodes are destroyed here. The pointer array belongs to the arena or to the edited
    // vector, so it is merely forgotten.
    m_childCount = 0;
    m_children = nullptr;
    if (m_edited) m_edited->children.clear();
}

// Copies once and afterwards returns the same record. It is const so that Text() and Attributes()
// can hand out references, which means that those calls change a parsed node's storage even
// through a const pointer.
XmlNode::Edited& XmlNode::Own() const
{
    if (!m_edited) {
        XmlNode* self = const_cast<XmlNode*>(this);
        Edited* e = new Edited;
        e->name = *m_name;
        // Must be read before m_children is redirected below: PackedBytes() finds the bytes right
        // behind the arena child list.
        if (const char* bytes = PackedBytes()) {
            e->attributes.m_data.assign(bytes, m_attributeLength);
            e->text.assign(bytes + m_attributeLength, m_textLength);
        }
        e->children.assign(m_children, m_children + m_childCount);
        m_edited = e;
        // From here on the node reads its name and children from the record, and the packed
        // lengths are zero because nothing is packed any more.
        self->m_name = &e->name;
        self->m_attributeLength = 0;
        self->m_textLength = 0;
        self->m_children = e->children.data();
    }
    return *m_edited;
}

// The attribute bytes must already be in packed, sorted form, as they are stored without going
// through Set. CloseElement calls this first and then adds the children one by one.
void XmlNode::SetOwnBytes(const char* attributes, size_t attributeLength, const char* text, size_t textLength)
{
    Edited& e = Own();
    e.attributes.m_data.assign(attributes, attributeLength);
    e.text.assign(text, textLength);
}

void XmlNode::AttributeBytes(const char*& data, size_t& size) const
{
    if (m_edited) {
        data = m_edited->attributes.m_data.data();
        size = m_edited->attributes.m_data.size();
    } else {
        data = PackedBytes();
        size = m_attributeLength;
    }
}

// Answers without calling Own(), so asking a parsed element for its value costs it no Edited
// record.
const std::string& XmlNode::Value() const { return m_edited ? m_edited->value : EmptyText(); }

const std::string& XmlNode::Text() const { return Own().text; }

// The text starts right after the attribute bytes. The view lasts only until the node's text is
// changed or the node is destroyed.
std::string_view XmlNode::TextView() const
{
    if (m_edited) return m_edited->text;
    const char* bytes = PackedBytes();
    return bytes ? std::string_view(bytes + m_attributeLength, m_textLength) : std::string_view();
}

void XmlNode::SetName(const std::string& name) { Own().name = name; }

void XmlNode::SetValue(const std::string& value) { Own().value = value; }

void XmlNode::SetText(const std::string& text) { Own().text = text; }

std::string& XmlNode::MutableText() { return Own().text; }

void XmlNode::SetTextTyped(int32_t number) { Own().text = std::to_string(number); }

const XmlAttributes& XmlNode::Attributes() const { return Own().attributes; }

bool XmlNode::LessThan(const XmlNode& other) const
{
    const std::string& key = m_parent && m_parent->m_edited ? m_parent->m_edited->index.GetKeyName() : EmptyText();
    // Without a key name the nodes compare by their own text. With one, the text of the key child
    // decides, a node lacking that child sorts before one that has it, and two nodes lacking it
    // count as equal.
    if (key.empty()) return TextView() < other.TextView();
    XmlNode* mine = nullptr;
    XmlNode* theirs = nullptr;
    bool haveMine = FindChild(key, mine);
    bool haveTheirs = other.FindChild(key, theirs);
    if (!haveMine) return haveTheirs;
    if (!haveTheirs) return false;
    return mine->TextView() < theirs->TextView();
}

std::string XmlNode::GetAttribute(const std::string& name) const
{
    const char* data;
    size_t size;
    AttributeBytes(data, size);
    std::string value;
    XmlAttributes::FindIn(data, size, name, value);
    return value;
}

void XmlNode::SetAttribute(const std::string& name, const std::string& value) { Own().attributes.Set(name, value); }

// The node must not be in another child list at this point, as it is not taken out of its old
// parent; use RemoveChild first.
void XmlNode::AddChild(XmlNode* node)
{
    if (!node) return;
    Edited& e = Own();
    e.children.push_back(node);
    // Growing the vector may move its storage, so the pointer is taken again after each change.
    m_children = e.children.data();
    m_childCount = static_cast<uint32_t>(e.children.size());
    node->m_parent = this;
}

XmlNode* XmlNode::RemoveChild(int index)
{
    if (index < 0 || index >= GetChildCount()) return nullptr;
    Edited& e = Own();
    XmlNode* node = e.children[static_cast<size_t>(index)];
    // A parsed node lives in its document's arena: it takes a hold on that arena, so it
    // and its subtree stay where they are, and valid, whatever becomes of the document.
    if ((node->m_flags & FlagPooled) && !HeaderOf(node)->arenaHold) {
        // FindArena walks up through the parents, so this has to happen before m_parent is
        // cleared. A node that already has a hold from an earlier removal keeps that one.
        std::shared_ptr<XmlArena> arena = node->FindArena();
        if (arena) HeaderOf(node)->arenaHold = new std::shared_ptr<XmlArena>(std::move(arena));
    }
    e.children.erase(e.children.begin() + index);
    m_children = e.children.data();
    m_childCount = static_cast<uint32_t>(e.children.size());
    node->m_parent = nullptr;
    return node;
}

bool XmlNode::InsertChild(int index, XmlNode* node)
{
    // An index equal to the child count is accepted and appends.
    if (!node || index < 0 || index > GetChildCount()) return false;
    Edited& e = Own();
    e.children.insert(e.children.begin() + index, node);
    m_children = e.children.data();
    m_childCount = static_cast<uint32_t>(e.children.size());
    node->m_parent = this;
    return true;
}

// Linear search that returns the first child of that name; on a miss the index is set to -1.
bool XmlNode::FindChildIndex(const std::string& name, int& index) const
{
    for (uint32_t i = 0; i < m_childCount; ++i) {
        if (*m_children[i]->m_name == name) {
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
    node = FindChildIndex(name, index) ? m_children[index] : nullptr;
    return node != nullptr;
}

// With a key name, a child matches when one of its own children has that name and exactly keyValue
// as text. Given two children n whose k holds 1 and 2, asking for n, k, 2 gives index 1. An empty
// key name takes the first child called name.
bool XmlNode::FindChildWhere(const std::string& name, const std::string& keyName, const std::string& keyValue,
                             int& index) const
{
    for (uint32_t i = 0; i < m_childCount; ++i) {
        const XmlNode* child = m_children[i];
        if (*child->m_name != name) continue;
        if (keyName.empty()) {
            index = static_cast<int>(i);
            return true;
        }
        for (uint32_t j = 0; j < child->m_childCount; ++j) {
            const XmlNode* grandchild = child->m_children[j];
            if (*grandchild->m_name == keyName && grandchild->TextView() == keyValue) {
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
    node = FindChildWhere(name, keyName, keyValue, index) ? m_children[index] : nullptr;
    return node != nullptr;
}

// Each piece before the last separator is matched by name alone, and the key applies only to the
// last piece. The path a\b/c steps through a and b, then looks for c. With create set, missing
// steps are added on the way, and those already added stay if a later allocation fails.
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
    // The key is not checked in this case: the path a/ yields a itself.
    if (start >= path.size()) return current; // empty path, or it ends in a separator
    std::string last = path.substr(start);
    XmlNode* found = nullptr;
    if (current->HasChildWhere(last, keyName, keyValue, found)) return found;
    if (!create) return nullptr;
    XmlNode* node = new (std::nothrow) XmlElement(last);
    if (!node) return nullptr;
    // The key child is put in before the node is attached, so a failed allocation leaves no
    // half-made node in the tree. Until it is attached the node belongs to this method, which is
    // why it is deleted here.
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
    // An empty path resolves to this node, so its own text is set.
    XmlNode* node = FindOrCreate(path, std::string(), std::string(), true);
    if (!node) return false;
    node->SetText(value);
    return true;
}

std::string XmlNode::GetChildText(const std::string& path, const std::string& defaultText)
{
    XmlNode* node = FindOrCreate(path, std::string(), std::string(), false);
    // The default stands in only for an element that is not there; one with empty text gives an
    // empty string.
    return node ? node->GetText() : defaultText;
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
    // An empty string counts as written without touching the stream.
    if (s.empty()) return true;
    return std::fwrite(s.data(), 1, s.size(), file) == s.size();
}

// Collects the start tag in memory and then lets the children write themselves. At depth 2 the pad
// is 8 blanks. A node without text and children closes itself in the start tag.
bool XmlNode::Write(FILE* file, int depth, bool indent) const
{
    const std::string pad(static_cast<size_t>(depth) * 4, ' ');
    const std::string_view text = TextView();
    std::string out;
    if (indent) out += pad;
    out += '<';
    out += *m_name;
    const char* data;
    size_t size;
    AttributeBytes(data, size);
    std::string_view name, value;
    for (size_t at = 0; at < size;) {
        at = XmlAttributes::EntryAt(data, at, name, value);
        if (name.empty()) continue;
        out += ' ';
        out += name;
        out += "=\"";
        XmlEscapeText(out, value.data(), value.size(), '"');
        out += '"';
    }
    if (text.empty() && m_childCount == 0) {
        out += "/>\r\n";
        return Put(file, out);
    }
    out += '>';
    XmlEscapeText(out, text.data(), text.size(), 0);
    bool ok = true;
    if (m_childCount > 0) {
        if (text.empty()) out += "\r\n";
        // What has been gathered must reach the stream before the children do, since they write to
        // it directly.
        ok = Put(file, out);
        out.clear();
        for (uint32_t i = 0; i < m_childCount; ++i) {
            // After text, the first child follows on the same line without a pad, so no blanks are
            // added to the text.
            bool childIndent = !(i == 0 && !text.empty());
            // A failed child does not stop the others; the failure is remembered and returned at
            // the end.
            if (!m_children[i]->Write(file, depth + 1, childIndent)) ok = false;
        }
        out += pad;
    }
    out += "</";
    out += *m_name;
    out += ">\r\n";
    // Put comes first in the condition, so the end tag is attempted even after a child failed.
    return Put(file, out) && ok;
}

// A hand-made element gets its Edited record at once, because its name needs a string of its own.
XmlElement::XmlElement(const std::string& name)
{
    m_type = TypeElement;
    Own().name = name;
}

// The name is only pointed to, so the pool must outlive the element or its first Own(). The pooled
// flag is what keeps Destroy from freeing the memory.
XmlElement::XmlElement(const std::string* pooledName)
{
    m_type = TypeElement;
    m_flags = FlagPooled;
    m_name = pooledName;
}

XmlCharacterData::XmlCharacterData() { m_type = TypeNone; }

XmlComment::XmlComment(const std::string& text)
{
    m_type = TypeComment;
    // The comment's characters are kept as the value, not the text, so TextView() of a comment is
    // empty.
    Own().value = text;
}

bool XmlComment::Write(FILE* file, int depth, bool indent) const
{
    std::string out;
    if (indent) out.assign(static_cast<size_t>(depth) * 4, ' ');
    out += "<!--";
    out += Value();
    out += "-->";
    // Written with the indent flag set, the comment shares its line with what follows.
    if (!indent) out += "\r\n";
    return Put(file, out);
}

XmlProcessingInstruction::XmlProcessingInstruction(const std::string& target, const std::string& data)
{
    m_type = TypeProcessingInstruction;
    Edited& e = Own();
    e.name = target;
    e.value = data;
}

bool XmlProcessingInstruction::Write(FILE* file, int depth, bool indent) const
{
    std::string out;
    if (indent) out.assign(static_cast<size_t>(depth) * 4, ' ');
    out += "<?";
    out += Name();
    // One blank separates target and data, the same single blank ParsePI drops, so data is not
    // changed by being written and read again.
    if (!Value().empty()) {
        out += ' ';
        out += Value();
    }
    out += "?>\r\n";
    return Put(file, out);
}
