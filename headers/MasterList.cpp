#include "headers/MasterList.h"

#include <algorithm>
#include <cstring>

#include "foundation/AsciiCase.h"
#include "headers/SearchString.h"

bool MasterList::Load(const char* path)
{
    m_names.clear();
    m_filtered.clear();
    if (path == nullptr || !m_file.Load(path))
        return false;
    const char* line = nullptr;
    size_t length = 0;
    while (m_file.ReadLine(line, length)) {
        if (length == 0)
            continue;
        // The buffer is the file object's own heap copy of the file: the names are cut
        // in place rather than copied (the list can hold tens of thousands of groups).
        char* name = const_cast<char*>(line);
        char* blank = static_cast<char*>(memchr(name, ' ', length));
        if (blank != nullptr)
            *blank = '\0';
        else
            name[length] = '\0';
        m_names.push_back(name);
    }
    std::sort(m_names.begin(), m_names.end(),
              [](const char* a, const char* b) { return CompareNoCase(a, b) < 0; });
    return true;
}

bool MasterList::Contains(const char* name) const
{
    if (name == nullptr)
        return false;
    auto it = std::lower_bound(m_names.begin(), m_names.end(), name,
                               [](const char* a, const char* b) { return CompareNoCase(a, b) < 0; });
    return it != m_names.end() && CompareNoCase(*it, name) == 0;
}

bool MasterList::Filter(const char* expression)
{
    if (!IsValidSearchString(expression))
        return false;
    SearchString search(expression);
    m_filtered.clear();
    const bool all = *expression == '\0';
    for (const char* name : m_names)
        if (all || search.Match(name))
            m_filtered.push_back(name);
    return true;
}
