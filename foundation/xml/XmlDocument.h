#pragma once
// A whole XML file: its top-level nodes, where it lives and its declaration values.
#include <memory>
#include <string>

#include "foundation/xml/XmlNode.h"

class XmlArena;

class XmlDocument : public XmlNode {
public:
    XmlDocument();
    ~XmlDocument() override;

    // Writes the document to its full path through a temporary file beside it, replacing
    // the old file only once everything is written; on failure the old file stays whole.
    virtual bool Save();
    virtual bool WriteProlog(FILE* file);

    std::string SetFolder(const std::string& folder);
    std::string SetFileName(const std::string& fileName);
    std::string SetFullPath(const std::string& path);
    std::string GetFullPath() const { return m_fullPath; }
    std::string GetFolder() const { return m_folder; }
    std::string GetFileName() const { return m_fileName; }
    std::string GetVersion() const { return m_version; }
    std::string GetEncoding() const { return m_encoding; }
    std::string GetStandalone() const { return m_standalone; }
    void SetVersion(const std::string& v) { m_version = v; }
    void SetEncoding(const std::string& v) { m_encoding = v; }
    void SetStandalone(const std::string& v) { m_standalone = v; }

    // Factories: the node is created but not attached.
    XmlNode* NewElement(const std::string& name);
    XmlNode* NewComment(const std::string& text);
    XmlNode* NewProcessingInstruction(const std::string& target, const std::string& data);

    // The whole document as the file would hold it.
    bool WriteTo(FILE* file);

private:
    friend class XmlParser;
    // Where a parse puts its nodes; made by the first parse.
    XmlArena* Arena();
    void BuildPath();

    friend class XmlNode;
    // Shared with the parsed nodes taken out of the document, which may outlive it.
    std::shared_ptr<XmlArena> m_arena;
    std::string m_fileName;
    std::string m_folder;
    std::string m_fullPath;
    std::string m_version;
    std::string m_encoding;
    std::string m_standalone;
};
