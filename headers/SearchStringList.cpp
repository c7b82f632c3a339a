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
    // A file edited elsewhere may end its lines with a bare LF or a bare CR: each such line
    // is a rule of its own too (kept whole as one rule, the writer would cut it at its
    // first break and lose the rest).
    ForEachCrLfLine(data, size, [this](const char* line, size_t length) {
        size_t start = 0;
        while (start <= length) {
            size_t end = start;
            while (end < length && line[end] != '\n' && line[end] != '\r') ++end;
            if (end > start) {
                std::string text(line + start, end - start);
                Add(text.c_str());
            }
            start = end + 1;
        }
    });
}
