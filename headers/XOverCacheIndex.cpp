/*
 * Keeps the article ranges of each server and group as text in a map, and moves that map to and
 * from a file of paired lines. Loading reads the whole file into memory, then walks it two lines
 * at a time into the entries. The group methods touch only the map, so a change reaches the disk
 * only with a later Save. Save writes whatever the map holds, so entries that should survive must
 * be loaded first. Nothing here locks the map.
 */
#include "headers/XOverCacheIndex.h"

#include <windows.h>

#include <vector>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/xml/Xml.h"

CXOverCacheIndex::CXOverCacheIndex() = default;
CXOverCacheIndex::~CXOverCacheIndex() = default;

std::string CXOverCacheIndex::GetFolderWithSlash() const
{
    return Paths::AppendPath(folder, "");
}

void CXOverCacheIndex::Trim(std::string& text)
{
    // Blanks, CR, LF and TAB; a text of nothing else stays as it is.
    Xml::TrimInPlace(text);
}

namespace {

// The whole index file; the index is a few short lines per group, so one read does.
DataFileStatus ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    // Share mode 0 makes this open fail while another handle to the file is open, and keeps others
    // out until CloseHandle.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return StatusOfOpenError(GetLastError());
    std::vector<char> buf(65535);
    DataFileStatus status = DataFileStatus::Read;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            status = DataFileStatus::Unreadable;
            break;
        }
        // A successful read of zero bytes is the end of the file.
        if (got == 0)
            break;
        out.append(buf.data(), got);
    }
    CloseHandle(h);
    // Text gathered before a failed read is dropped, so half an index is never taken for a whole
    // one.
    if (status != DataFileStatus::Read)
        out.clear();
    return status;
}

// The next line (its LF kept) from pos; false at the end of the text.
bool NextLine(const std::string& text, size_t& pos, std::string& line)
{
    if (pos >= text.size())
        return false;
    size_t lf = text.find('\n', pos);
    // A last line without LF runs to the end of the text: "ab\r\ncd" gives "ab\r\n" with pos 4,
    // then "cd" with pos 6, then false.
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    line.assign(text, pos, end - pos);
    pos = end;
    return true;
}

} // namespace

bool CXOverCacheIndex::load(const std::string& fileName)
{
    return LoadFile(fileName) == DataFileStatus::Read;
}

// Merges into the entries without clearing them: keys the file does not mention keep their values.
DataFileStatus CXOverCacheIndex::LoadFile(const std::string& fileName)
{
    if (g_CacheIndexLogOn) {
        DebugLog("--------------\nxci:load called\n");
        DebugLog("File: %s\n", fileName.c_str());
        DebugLog("setting path\n");
    }
    std::string path = GetFolderWithSlash();
    if (g_CacheIndexLogOn) {
        DebugLog("path:%s\n", path.c_str());
        DebugLog("setting filename\n");
    }
    path += fileName;
    if (g_CacheIndexLogOn)
        DebugLog("open\n");
    std::string text;
    DataFileStatus status = ReadWholeFile(path, text);
    if (status != DataFileStatus::Read) {
        if (g_CacheIndexLogOn)
            DebugLog("failed to open\n");
        if (status == DataFileStatus::Unreadable)
            ErrorLogPrintf("%T: the cache index \"%s\" exists but cannot be read (error %d)\n", path.c_str(),
                           static_cast<int>(GetLastError()));
        return status;
    }
    if (g_CacheIndexLogOn) {
        DebugLog("opened\n");
        DebugLog("main loop\n");
    }
    size_t pos = 0;
    std::string key, value;
    // The key is read before its value, and a last key with no line after it is dropped.
    while (NextLine(text, pos, key) && NextLine(text, pos, value)) {
        if (g_CacheIndexLogOn)
            DebugLog("trim name\n");
        Trim(key);
        if (g_CacheIndexLogOn)
            DebugLog("trim range\n");
        Trim(value);
        if (g_CacheIndexLogOn)
            DebugLog("setting range\n");
        entries[key] = value;
    }
    if (g_CacheIndexLogOn)
        DebugLog("--returning\n");
    return DataFileStatus::Read;
}

bool CXOverCacheIndex::Save(const std::string& fileName)
{
    std::string path = GetFolderWithSlash() + fileName;
    std::string temp = path + ".new";
    std::string text;
    for (const auto& e : entries) {
        text += e.first;
        text += "\r\n";
        text += e.second;
        text += "\r\n";
    }
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty map skips the write and leaves a file of zero length; a short write counts as
    // failure.
    bool ok = text.empty() ||
              (WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size());
    // CloseHandle stands first so that it runs even after a failed write. It must also come before
    // the move, since the handle shares nothing and would block the rename.
    ok = CloseHandle(h) && ok;
    if (ok)
        ok = MoveFileExA(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileA(temp.c_str());
    return ok;
}

bool CXOverCacheIndex::GetGroup(ArticleRangeList& out, const std::string& server,
                                const std::string& group) const
{
    auto it = entries.find(MakeKey(server, group));
    // An unknown group leaves out untouched.
    if (it == entries.end())
        return false;
    out.FromString(it->second.c_str());
    return true;
}

bool CXOverCacheIndex::SetGroup(const ArticleRangeList& ranges, const std::string& server,
                                const std::string& group)
{
    // Replaces the stored ranges outright; a caller that wants to add must get the old ones and
    // combine them first.
    entries[MakeKey(server, group)] = ranges.ToString();
    return true;
}

bool CXOverCacheIndex::RemoveGroup(const std::string& server, const std::string& group)
{
    return entries.erase(MakeKey(server, group)) != 0;
}
