#include "headers/SearchStringList.h"

#include <cstring>
#include <string>

#include "foundation/TextLines.h"

SearchStringList gTwitList;

SearchStringList::~SearchStringList()
{
    Clear();
}

void SearchStringList::Clear()
{
    for (int i = m_expressions.GetCount() - 1; i >= 0; --i)
        m_expressions.DeleteAt(i);
}

int SearchStringList::Add(const char* text)
{
    m_expressions.Add(new SearchString(text));
    return m_expressions.GetCount() - 1;
}

bool SearchStringList::FindMatch(const char* text, int* index) const
{
    // Called for every article of a search: one prepared text per thread, not one
    // allocation per call.
    thread_local SearchText prepared;
    prepared.Set(text);
    bool found = false;
    for (int i = 0; i < m_expressions.GetCount() && !found; ++i) {
        if (m_expressions.GetAt(i)->MatchText(prepared)) {
            if (index != nullptr)
                *index = i;
            found = true;
        }
    }
    prepared.Reset(); // the caller's text must not be referenced after it returns
    return found;
}

void SearchStringList::LoadText(const char* data, size_t size)
{
    Clear();
    ForEachCrLfLine(data, size, [this](const char* line, size_t length) {
        if (length == 0)
            return;
        std::string text(line, length);
        Add(text.c_str());
    });
}
