#include "headers/UsenetArticle.h"

namespace {

bool IsBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlankChar(text[first]))
        ++first;
    while (last > first && IsBlankChar(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

unsigned char Lower(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

} // namespace

bool UsenetArticle::NameLess::operator()(const std::string& a, const std::string& b) const
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void UsenetArticle::Clear()
{
    m_headers.clear();
    m_body.clear();
}

std::string UsenetArticle::GetHeader(const std::string& name) const
{
    auto it = m_headers.find(Trim(name));
    return it == m_headers.end() ? std::string() : it->second;
}

bool UsenetArticle::SetHeader(const std::string& name, const std::string& value)
{
    std::string n = Trim(name), v = Trim(value);
    if (n.empty() || v.empty())
        return false;
    auto it = m_headers.find(n);
    if (it != m_headers.end())
        it->second = v;
    else
        m_headers.emplace(n, v);
    return true;
}

std::string UsenetArticle::Compose() const
{
    std::string built;
    for (const auto& h : m_headers)
        built += h.first + ": " + h.second + "\r\n";
    built += "\r\n";
    built += m_body;
    if (built.back() != '\n')
        built += "\r\n";

    std::string out;
    out.reserve(built.size() + built.size() / 64 + 8);
    bool lineStart = true;
    for (char c : built) {
        if (c == '\0')
            break;
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // A NUL cut the text inside a line: end that line, or the terminator would not stand
    // on a line of its own and the server would wait for the article's end forever.
    if (!lineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}
