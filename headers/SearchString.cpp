/*
 * Owns one compiled SearchExpression, or none, and matches lines against it. Setting or copying
 * text always compiles a new expression, which may record a parse error for the thread. Matching
 * only reads it.
 */
#include "headers/SearchString.h"

SearchString::SearchString(const char* text)
{
    SetText(text);
}

SearchString::SearchString(const SearchString& other)
{
    // Null and "" differ: null keeps the copy without an expression. The copy uses the implicit
    // operator in force now.
    SetText(other.m_expression != nullptr ? other.GetText() : nullptr);
}

SearchString& SearchString::operator=(const SearchString& other)
{
    // SetText deletes the expression before reading the text, so self-assignment would read freed
    // memory.
    if (this != &other)
        SetText(other.m_expression != nullptr ? other.GetText() : nullptr);
    return *this;
}

SearchString::~SearchString()
{
    delete m_expression;
}

void SearchString::SetText(const char* text)
{
    delete m_expression;
    m_expression = nullptr;
    if (text == nullptr)
        return;
    m_expression = new SearchExpression;
    m_expression->Compile(text);
}

const char* SearchString::GetText() const
{
    return m_expression != nullptr ? m_expression->GetText() : "";
}

bool SearchString::Match(const char* line) const
{
    if (m_expression == nullptr)
        return false;
    thread_local SearchText text;
    text.Set(line);
    bool match = m_expression->Evaluate(text);
    text.Reset(); // the caller's line must not be referenced after it returns
    return match;
}

bool SearchString::MatchText(const SearchText& text) const
{
    return m_expression != nullptr && m_expression->Evaluate(text);
}

void SearchString::ParseExpression(SearchExpression& expression, const char* text)
{
    expression.ParseExpression(text);
}

bool IsValidSearchString(const char* text)
{
    if (text == nullptr)
        return false;
    // Valid, although an empty expression matches no line.
    if (*text == '\0')
        return true;
    // Compile never clears an earlier error.
    SetSearchErrorCode(0);
    SetSearchErrorPosition(0);
    SearchExpression expression;
    expression.Compile(text);
    return GetSearchErrorCode() == 0;
}
