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
    // The same text a post file holds, then made fit for the wire.
    std::string built = PostFileText();
    // Nothing after a NUL byte is sent: cut first, so that the line the NUL ends is still
    // closed and the terminator stands on a line of its own.
    size_t nul = built.find('\0');
    if (nul != std::string::npos)
        built.erase(nul);

    std::string out;
    out.reserve(built.size() + built.size() / 32 + 8);
    bool lineStart = true;
    for (size_t i = 0; i < built.size(); ++i) {
        char c = built[i];
        if (c == '\r' || c == '\n') {
            // Every line end goes out as CR LF: a server ends the article only at CR LF "."
            // CR LF, so a bare LF or CR before the terminator would keep it waiting.
            if (c == '\r' && i + 1 < built.size() && built[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    if (!lineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

std::string UsenetArticle::PostFileText() const
{
    std::string text;
    for (const auto& h : m_headers)
        text += h.first + ": " + h.second + "\r\n";
    text += "\r\n";
    text += m_body;
    return text;
}

size_t UsenetArticle::ParsePostFile(const char* data, size_t size)
{
    Clear();
    if (!data)
        return 0;
    // The text ends at the first NUL byte, as it does for every line reader of the
    // program's own files.
    size_t end = 0;
    while (end < size && data[end] != '\0')
        ++end;

    size_t pos = 0;
    while (pos < end) {
        // An empty line ends the headers even when the body begins with a blank or TAB:
        // folds are looked for only inside a header line.
        if (pos + 1 < end && data[pos] == '\r' && data[pos + 1] == '\n') {
            m_body.assign(data + pos + 2, end - pos - 2);
            break;
        }
        // A header line runs to a CR LF that is not followed by a blank or TAB (a fold);
        // a bare CR or LF stays inside it.
        size_t lineEnd = end, next = end;
        for (size_t i = pos; i + 1 < end; ++i) {
            if (data[i] != '\r' || data[i + 1] != '\n')
                continue;
            if (i + 2 < end && (data[i + 2] == ' ' || data[i + 2] == '\t'))
                continue;
            lineEnd = i;
            next = i + 2;
            break;
        }
        // Unfolded: every CR and LF goes, the blanks that began a continuation stay.
        std::string line;
        line.reserve(lineEnd - pos);
        for (size_t i = pos; i < lineEnd; ++i)
            if (data[i] != '\r' && data[i] != '\n')
                line += data[i];
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = Trim(line.substr(0, colon));
            if (!name.empty())
                SetHeader(name, line.substr(colon + 1));
        }
        pos = next;
    }
    return end;
}
