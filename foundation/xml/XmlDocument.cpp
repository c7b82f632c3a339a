/*
 * Keeps a document's path and declaration values, creates detached nodes and writes the tree out.
 * Save passes WriteTo to SafeSave, and WriteTo writes the declaration and then each top-level
 * node.
 */
#include "foundation/xml/XmlDocument.h"

#include <new>

#include "foundation/SafeSave.h"
#include "foundation/xml/XmlArena.h"

XmlDocument::XmlDocument() { m_type = TypeDocument; }

XmlDocument::~XmlDocument()
{
    // The nodes go before the arena that holds them.
    DestroyChildren();
}

XmlArena* XmlDocument::Arena()
{
    if (!m_arena) m_arena.reset(new XmlArena);
    return m_arena.get();
}

// Adds a backslash only when the folder lacks a separator; an empty folder gives the bare file
// name, not a path from the drive's root.
void XmlDocument::BuildPath()
{
    m_fullPath = m_folder;
    if (!m_folder.empty() && m_folder.back() != '\\' && m_folder.back() != '/') m_fullPath += '\\';
    m_fullPath += m_fileName;
}

std::string XmlDocument::SetFolder(const std::string& folder)
{
    m_folder = folder;
    BuildPath();
    return m_fullPath;
}

std::string XmlDocument::SetFileName(const std::string& fileName)
{
    m_fileName = fileName;
    BuildPath();
    return m_fullPath;
}

// Leaves folder and file name unchanged, so a later SetFolder or SetFileName rebuilds the path and
// discards this one.
std::string XmlDocument::SetFullPath(const std::string& path)
{
    m_fullPath = path;
    return m_fullPath;
}

// Comes from the heap, not the arena. The caller owns it until it is attached, and must expect
// null.
XmlNode* XmlDocument::NewElement(const std::string& name) { return new (std::nothrow) XmlElement(name); }

XmlNode* XmlDocument::NewComment(const std::string& text) { return new (std::nothrow) XmlComment(text); }

XmlNode* XmlDocument::NewProcessingInstruction(const std::string& target, const std::string& data)
{
    return new (std::nothrow) XmlProcessingInstruction(target, data);
}

bool XmlDocument::WriteProlog(FILE* file)
{
    std::string out = "<?xml version=\"" + m_version + "\"";
    if (!m_encoding.empty()) out += " encoding=\"" + m_encoding + "\"";
    if (!m_standalone.empty()) out += " standalone=\"" + m_standalone + "\"";
    out += "?>\r\n";
    return Put(file, out);
}

bool XmlDocument::WriteTo(FILE* file)
{
    if (m_version.empty()) m_version = "1.0";
    // The text is written exactly as held, so no encoding is ever claimed.
    m_encoding.clear();
    // One failure makes the result false for good, though the remaining nodes are still written.
    bool ok = WriteProlog(file);
    for (uint32_t i = 0; i < m_childCount; ++i)
        if (!m_children[i]->Write(file, 0, true)) ok = false;
    return ok;
}

bool XmlDocument::Save()
{
    return SafeSave(m_fullPath, [this](FILE* file) { return WriteTo(file); });
}
