#pragma once
// The in-memory XML tree: elements, comments and processing instructions with their
// names, attributes, text and children. Plain C++ over byte strings; no code-page work.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class XmlNode;

// An index over a node's children. Nothing fills or consults it yet; it is kept so the
// ordering rule of XmlNode::LessThan has a home should a keyed lookup ever need it. Its
// state is made only when a key is set, so the hundreds of thousands of nodes of a large
// NZB file pay one pointer for it.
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
// are packed into one byte string (length-prefixed name, length-prefixed value), since
// elements carry a handful at most and NZB files hold hundreds of thousands of elements.
class XmlAttributes {
public:
    using Pair = std::pair<std::string, std::string>;
    class const_iterator {
    public:
        const_iterator(const std::string* data, size_t offset) : m_data(data), m_offset(offset) {}
        Pair operator*() const;
        const_iterator& operator++();
        bool operator!=(const const_iterator& o) const { return m_offset != o.m_offset; }
        bool operator==(const const_iterator& o) const { return m_offset == o.m_offset; }

    private:
        const std::string* m_data;
        size_t m_offset;
    };
    const_iterator begin() const { return const_iterator(&m_data, 0); }
    const_iterator end() const { return const_iterator(&m_data, m_data.size()); }
    size_t size() const;
    bool empty() const { return m_data.empty(); }
    bool Find(const std::string& name, std::string& value) const;
    void Set(const std::string& name, const std::string& value);

private:
    std::string m_data;
};

class XmlNode {
public:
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

    std::string GetName() const { return m_name; }
    std::string GetValue() const { return m_value; }
    std::string GetText() const { return m_text; }
    const std::string& Name() const { return m_name; }
    const std::string& Value() const { return m_value; }
    const std::string& Text() const { return m_text; }
    void SetName(const std::string& name) { m_name = name; }
    void SetValue(const std::string& value) { m_value = value; }
    void SetText(const std::string& text) { m_text = text; }
    std::string& MutableText() { return m_text; }
    void SetTextTyped(int32_t number);

    uint16_t GetType() const { return m_type; }
    XmlNode* GetParent() const { return m_parent; }

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    XmlNode* GetChild(int index) const;

    std::string GetAttribute(const std::string& name) const;
    void SetAttribute(const std::string& name, const std::string& value);
    const XmlAttributes& Attributes() const { return m_attributes; }

    // Takes ownership of node and appends it.
    void AddChild(XmlNode* node);
    // Hands the child out (caller owns it); null for an index out of range.
    XmlNode* RemoveChild(int index);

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
    // Appends s to the stream; false when the stream took fewer bytes.
    static bool Put(FILE* file, const std::string& s);

    XmlAttributes m_attributes;
    std::vector<XmlNode*> m_children;
    uint16_t m_type = TypeNone;
    XmlFastIndex<XmlNode> m_index;
    std::string m_name;
    std::string m_value;
    std::string m_text;
    XmlNode* m_parent = nullptr;
};

class XmlElement : public XmlNode {
public:
    explicit XmlElement(const std::string& name);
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
