#pragma once
// The in-memory XML tree: elements, comments and processing instructions with their
// names, attributes, text and children. Plain C++ over byte strings; no code-page work.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XmlNode;

// An index over a node's children. Nothing fills or consults it yet; it is kept so the
// ordering rule of XmlNode::LessThan has a home should a keyed lookup ever need it. It
// lives with a node's edited state, so the nodes of a parsed file do not pay for it.
template <class T>
class XmlFastIndex {
public:
    const std::string& GetKeyName() const
    {
        static const std::string none;
        return m_state ? m_state->keyName : none;
    }
    void SetKeyName(std::vector<T*>& children, const std::string& keyName)
    {
        if (!m_state) m_state.reset(new State{{}, &children, std::string(), false, false});
        m_state->keyName = keyName;
    }

private:
    struct State {
        std::vector<T*> sorted;
        std::vector<T*>* children;
        std::string keyName;
        bool built;
        bool dirty;
    };
    std::unique_ptr<State> m_state;
};

// Attribute storage: kept sorted by byte-wise name comparison, names unique. The pairs
// are packed into one byte string (length, name, length, value; each length a 7-bit
// group varint, so one byte for the usual short ones), since elements carry a handful at
// most and NZB files hold hundreds of thousands of elements. A parsed node keeps the
// same packed bytes in its document's arena.
class XmlAttributes {
public:
    using Pair = std::pair<std::string, std::string>;
    class const_iterator {
    public:
        const_iterator(const char* data, size_t offset) : m_data(data), m_offset(offset) {}
        Pair operator*() const;
        const_iterator& operator++();
        bool operator!=(const const_iterator& o) const { return m_offset != o.m_offset; }
        bool operator==(const const_iterator& o) const { return m_offset == o.m_offset; }

    private:
        const char* m_data;
        size_t m_offset;
    };
    const_iterator begin() const { return const_iterator(m_data.data(), 0); }
    const_iterator end() const { return const_iterator(m_data.data(), m_data.size()); }
    size_t size() const { return CountIn(m_data.data(), m_data.size()); }
    bool empty() const { return m_data.empty(); }
    bool Find(const std::string& name, std::string& value) const
    {
        return FindIn(m_data.data(), m_data.size(), name, value);
    }
    void Set(const std::string& name, const std::string& value) { SetIn(m_data, name, value); }

    // The same operations over packed bytes held elsewhere.
    static size_t CountIn(const char* data, size_t size);
    static bool FindIn(const char* data, size_t size, const std::string& name, std::string& value);
    static void SetIn(std::string& data, const std::string& name, const std::string& value);
    // Replaces data by the packed form of the pairs in one pass over their sorted order; of
    // pairs with equal names the last one stands, as repeated Set calls would leave it.
    static void PackInto(std::string& data, std::vector<Pair>& pairs);
    // Reads the entry at offset: name and value as views into data; returns the next offset.
    static size_t EntryAt(const char* data, size_t offset, std::string_view& name, std::string_view& value);

private:
    friend class XmlNode;
    std::string m_data;
};

class XmlParser;
class XmlArena;

class XmlNode {
public:
    // Every node carries a small header in front of it that says where its memory came
    // from: the heap, or the arena of the document it was parsed into. So `delete` works on
    // any node a caller owns (an arena node's memory goes with its arena), and a parsed
    // node taken out of its document keeps that arena alive for as long as it lives.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}

    enum : uint16_t { TypeNone = 0, TypeElement = 1, TypeProcessingInstruction = 7, TypeComment = 8, TypeDocument = 9 };

    XmlNode();
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // Writes the node and its subtree at the given depth (4 spaces a level, CR LF line ends).
    // Returns false only when the stream reports a failed write.
    virtual bool Write(FILE* file, int depth, bool indent) const;
    // Ordering a keyed child index would use (see XmlFastIndex).
    virtual bool LessThan(const XmlNode& other) const;

    std::string GetName() const { return *m_name; }
    std::string GetValue() const { return Value(); }
    std::string GetText() const { return std::string(TextView()); }
    const std::string& Name() const { return *m_name; }
    const std::string& Value() const;
    // A parsed node keeps its text packed in the document's arena: Text() and MutableText()
    // move it into a string of the node's own; TextView() and GetText() read it in place.
    const std::string& Text() const;
    std::string_view TextView() const;
    void SetName(const std::string& name);
    void SetValue(const std::string& value);
    void SetText(const std::string& text);
    std::string& MutableText();
    void SetTextTyped(int32_t number);

    uint16_t GetType() const { return m_type; }
    XmlNode* GetParent() const { return m_parent; }

    int GetChildCount() const { return static_cast<int>(m_childCount); }
    XmlNode* GetChild(int index) const
    {
        return index >= 0 && static_cast<uint32_t>(index) < m_childCount ? m_children[index] : nullptr;
    }

    std::string GetAttribute(const std::string& name) const;
    void SetAttribute(const std::string& name, const std::string& value);
    const XmlAttributes& Attributes() const;

    // Takes ownership of node and appends it.
    void AddChild(XmlNode* node);
    // Hands the child itself out (the caller owns it and deletes it with delete, also once
    // the document is gone); null for an index out of range. Pointers to it and into its
    // subtree stay valid, so a node can be moved with RemoveChild and InsertChild.
    XmlNode* RemoveChild(int index);
    // Takes ownership of node and puts it at index (0 to the child count); false, and
    // nothing taken, for a null node or an index out of that range.
    bool InsertChild(int index, XmlNode* node);

    bool FindChildIndex(const std::string& name, int& index) const;
    bool FindChild(const std::string& name, XmlNode*& node) const;
    bool FindChildWhere(const std::string& name, const std::string& keyName,
                        const std::string& keyValue, int& index) const;
    bool HasChildWhere(const std::string& name, const std::string& keyName,
                       const std::string& keyValue, XmlNode*& node) const;

    // Path of element names separated by "\" or "/", always relative to this node.
    XmlNode* FindOrCreate(const std::string& path, const std::string& keyName,
                          const std::string& keyValue, bool create);
    bool SetChildText(const std::string& path, const std::string& value);
    std::string GetChildText(const std::string& path, const std::string& defaultText);
    bool SetChildTextTyped(const std::string& path, int32_t number);

protected:
    friend class XmlParser;
    // Everything an edited or hand-made node holds; a parsed node has none until it is
    // edited (or its strings are asked for by reference).
    struct Edited;
    enum : uint16_t { FlagPooled = 1 }; // the node's own memory belongs to a document arena

    // Appends s to the stream; false when the stream took fewer bytes.
    static bool Put(FILE* file, const std::string& s);
    // Gives the node its edited state (copying what it holds in the arena) and returns it.
    Edited& Own() const;
    // Deletes the children (arena ones are only destroyed) and forgets them.
    void DestroyChildren();
    // The packed attribute bytes, wherever they are.
    void AttributeBytes(const char*& data, size_t& size) const;
    // Gives the node packed attributes and a text of its own (when the arena had no room).
    void SetOwnBytes(const char* attributes, size_t attributeLength, const char* text, size_t textLength);
    // Memory for a parsed node in an arena, with the header of an arena node.
    static void* AllocateInArena(XmlArena& arena, size_t size);
    // Destroys a node whatever its memory (heap: deleted; arena: destroyed in place).
    static void Destroy(XmlNode* node);
    // The arena this node's memory belongs to, from the document or from a removed
    // node's own hold on it; null when none is found.
    std::shared_ptr<XmlArena> FindArena() const;

    // A parsed node's packed attributes and text follow its child list in one arena block.
    // Only the parser gives a node without edited state a child list.
    const char* PackedBytes() const
    {
        return m_children ? reinterpret_cast<const char*>(m_children + m_childCount) : nullptr;
    }

    XmlNode* m_parent = nullptr;
    XmlNode** m_children = nullptr;
    const std::string* m_name;
    uint32_t m_attributeLength = 0;
    uint32_t m_textLength = 0;
    uint32_t m_childCount = 0;
    uint16_t m_type = TypeNone;
    uint16_t m_flags = 0;
    mutable Edited* m_edited = nullptr;
};

class XmlElement : public XmlNode {
public:
    explicit XmlElement(const std::string& name);

private:
    friend class XmlParser;
    // A parsed element: its name pooled by the document, its memory in the arena.
    explicit XmlElement(const std::string* pooledName);
};

class XmlCharacterData : public XmlNode {
public:
    XmlCharacterData();
};

// Completes the class tree; the parser keeps character data in its element's text.
class XmlText : public XmlCharacterData {};
class XmlCDATASection : public XmlText {};

class XmlComment : public XmlCharacterData {
public:
    explicit XmlComment(const std::string& text);
    bool Write(FILE* file, int depth, bool indent) const override;
};

class XmlProcessingInstruction : public XmlNode {
public:
    XmlProcessingInstruction(const std::string& target, const std::string& data);
    bool Write(FILE* file, int depth, bool indent) const override;
};
