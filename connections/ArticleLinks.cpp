#include "connections/ArticleLinks.h"

ArticleLinks g_ArticleLinks;
CrosspostHistogram g_CrosspostHistogram;

void CrosspostHistogram::Add(int commas)
{
    ++m_Counts[commas];
}

uint32_t CrosspostHistogram::Count(int commas) const
{
    auto it = m_Counts.find(commas);
    return it == m_Counts.end() ? 0 : it->second;
}
