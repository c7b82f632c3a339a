#pragma once
// The newsgroups a server carries, read from "masterlist.txt" (one group per CR LF line,
// the name up to the first blank), sorted for look-up and filtered by a search expression.
#include <cstddef>
#include <string>
#include <vector>

class MasterList {
public:
    MasterList() = default;
    virtual ~MasterList() = default;
    MasterList(const MasterList&) = delete;
    MasterList& operator=(const MasterList&) = delete;

    // Reads the file at the full path; false when it cannot be read. Names of an earlier
    // load are dropped first.
    bool Load(const char* path);
    // The same from the file's bytes (a NUL ends the text, as it ends a file's reading).
    void SetText(const char* data, size_t size);
    // Binary search ignoring ASCII case.
    bool Contains(const char* name) const;
    // Rebuilds the filtered names: every name the expression matches, or every name for an
    // empty expression. False, with the previous result kept, for an invalid expression.
    bool Filter(const char* expression);

    int GetCount() const { return static_cast<int>(m_names.size()); }
    const char* GetName(int i) const { return m_names[static_cast<size_t>(i)]; }
    int GetFilteredCount() const { return static_cast<int>(m_filtered.size()); }
    const char* GetFilteredName(int i) const { return m_filtered[static_cast<size_t>(i)]; }

private:
    // Holds the file's text; the names point into it, cut in place.
    std::string m_text;
    std::vector<const char*> m_names;
    std::vector<const char*> m_filtered;
};
