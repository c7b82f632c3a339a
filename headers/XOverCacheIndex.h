#pragma once
// The header cache index "pellwk.pwcx": for every server and group with a cache file, the
// ranges of article numbers fetched into it. A text file of key and value lines (CR LF
// after each): the key is server + "!!" + group, the value the ranges' text form.
#include <map>
#include <string>

#include "foundation/DataFileStatus.h"
#include "headers/ArticleRange.h"

#define PW_CACHE_INDEX_NAME "pellwk.pwcx"

class CXOverCacheIndex {
public:
    CXOverCacheIndex();
    virtual ~CXOverCacheIndex();

    // Reads the index file from the folder into the entries (later lines replace earlier
    // ones of the same key). False when the file cannot be opened; entries stay as they were.
    bool load(const std::string& fileName);
    // The same, telling a missing index (Absent) from one that is there but cannot be read
    // (Unreadable: held open, a failed read), which no caller may save over.
    DataFileStatus LoadFile(const std::string& fileName);
    // Writes every entry in key order, through a temporary file that then replaces the
    // index, so a failed write never leaves a shortened index behind.
    bool Save(const std::string& fileName);

    bool GetGroup(ArticleRangeList& out, const std::string& server, const std::string& group) const;
    bool SetGroup(const ArticleRangeList& ranges, const std::string& server, const std::string& group);
    // Forgets a group (its cache file is gone); true when there was an entry.
    bool RemoveGroup(const std::string& server, const std::string& group);

    std::string GetFolderWithSlash() const;
    static void Trim(std::string& text);

    static std::string MakeKey(const std::string& server, const std::string& group)
    {
        return server + "!!" + group;
    }

    std::map<std::string, std::string> entries;
    std::string folder;
};
