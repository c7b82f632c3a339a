#pragma once
// Recursive-descent reader of the XML subset the program writes and reads (settings file,
// NZB files). Failures report the XML 1.0 production number, a text, and where the parser
// stopped. Plain C++ over a NUL-terminated byte buffer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class XmlArena;
class XmlDocument;
class XmlNode;

// Sorted list of distinct texts.
class StringList {
public:
    // Index of name in the sorted list, inserting it when absent.
    size_t FindOrInsert(const char* name, size_t length);
    size_t FindOrInsert(const std::string& name) { return FindOrInsert(name.data(), name.size()); }
    size_t GetCount() const { return m_items.size(); }
    const std::string& Get(size_t index) const { return m_items[index]; }

private:
    std::vector<std::string> m_items;
};

class XmlParser {
public:
    enum : uint32_t { OptionTrimText = 1 };
    // Deeper nesting than this is refused as a parse error so hostile files cannot
    // exhaust the stack of the recursive descent.
    static constexpr int MaxDepth = 256;

    XmlParser() = default;
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    bool Parse(XmlDocument* document, const char* text);

    void SetOptions(uint32_t options) { m_options = options; }
    uint32_t GetOptions() const { return m_options; }
    int GetErrorNumber() const { return m_errorNumber; }
    std::string GetErrorText() const { return m_errorText; }
    void GetErrorPosition(int& line, int& column, const char*& lineStart) const;

    bool ParseDocument();
    bool ParseProlog();
    bool ParseXMLDecl(bool& found);
    bool ParseVersionInfo();
    bool ParseEncodingDecl();
    bool ParseSDDecl();
    bool ParseQuoted(bool (*charClass)(uint16_t), std::string& value);
    bool ParseMisc(XmlNode* parent, bool& found);
    bool ParseComment(XmlNode* parent, bool& found);
    bool ParsePI(XmlNode* parent, bool& found);
    bool ParseDoctype(bool& found);
    bool ParseElement(XmlNode* parent, bool& found);
    bool ParseAttribute(XmlNode* element, bool& read);
    bool ParseAttValue(std::string& value);
    bool ParseContent(XmlNode* element);
    bool ParseCharData(XmlNode* element, bool& found);
    bool ParseReference(std::string& out);
    bool ParseCharRef(std::string& out);
    bool ParseEntityRef(std::string& out);
    bool ParseETag(XmlNode* element, bool& found);
    bool ParseName(std::string& name);

private:
    bool Error(int number, const std::string& text);
    void SkipWhitespace();
    bool At(const char* literal) const;
    bool AtNoCase(const char* literal) const;
    // Hands a finished node to its parent: the document takes it at once, an open
    // element collects it until its own end.
    void Attach(XmlNode* parent, XmlNode* node);
    // Ends the innermost open element: its attributes, text and children move into the
    // arena and it goes to its parent. A failed parse ends every open element this way,
    // so what was read stays in the document.
    void CloseElement(bool trim);

    // An element whose end tag has not been read yet.
    struct Open {
        XmlNode* element;
        size_t childBase;     // its first child in m_pending
        size_t byteBase;      // its attributes, then its text, in m_bytes
        size_t attributeLength;
    };
    std::vector<Open> m_open;
    std::vector<XmlNode*> m_pending;
    std::string m_bytes;
    std::string m_attributes;
    std::vector<std::pair<std::string, std::string>> m_attributePairs;
    XmlArena* m_arena = nullptr;
    const std::string* m_lastName = nullptr;
    std::string m_errorText;
    int32_t m_errorNumber = 0;
    XmlDocument* m_document = nullptr;
    const char* m_textStart = nullptr;
    const char* m_pos = nullptr;
    uint32_t m_options = 0;
    int m_depth = 0;
};
