/*
 * Cuts a text of group names into C strings inside one buffer, sorts the pointers, and answers
 * look-ups and filters from them. Both pointer lists refer to that buffer, so a new text
 * invalidates every name handed out earlier. The filtered list stays empty until Filter runs
 * again.
 */
#include "headers/MasterList.h"

#include <algorithm>
#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/TextLines.h"
#include "headers/SearchString.h"

void MasterList::SetText(const char* data, size_t size)
{
    m_names.clear();
    m_filtered.clear();
    if (size != 0) m_text.assign(data, size); else m_text.clear();
    // The names are cut in place in the list's own copy of the text rather than copied
    // one by one (the list can hold tens of thousands of groups).
    ForEachCrLfLine(&m_text[0], m_text.size(), [this](char* name, size_t length) {
        if (length == 0)
            return;
        // "alt.test 12 3" becomes "alt.test"; a line starting with a blank yields an empty name.
        char* blank = static_cast<char*>(memchr(name, ' ', length));
        if (blank != nullptr)
            *blank = '\0';
        else
            name[length] = '\0';
        m_names.push_back(name);
    });
    std::sort(m_names.begin(), m_names.end(),
              [](const char* a, const char* b) { return CompareNoCase(a, b) < 0; });
}

bool MasterList::Contains(const char* name) const
{
    if (name == nullptr)
        return false;
    // Needs the same comparison as the sort; it yields the first name not below the sought one,
    // hence the equality test after it.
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
    // Walking the sorted names keeps the result sorted too.
    for (const char* name : m_names)
        if (all || search.Match(name))
            m_filtered.push_back(name);
    return true;
}
