#pragma once
// A plain-text news article as the posting road carries it: headers ordered by name
// without regard to letter case, and a body kept exactly as given. Compose makes the
// bytes that follow a server's "340" to POST.
#include <map>
#include <string>

class UsenetArticle {
public:
    UsenetArticle() = default;
    UsenetArticle(const UsenetArticle&) = default;
    UsenetArticle& operator=(const UsenetArticle&) = default;
    virtual ~UsenetArticle() = default;

    void Clear();
    // The value stored under the name (trimmed, any letter case); "" when absent.
    std::string GetHeader(const std::string& name) const;
    // Trims both; false, with nothing changed, when either is then empty. A name set again
    // in other letter case keeps the case it was first stored in.
    bool SetHeader(const std::string& name, const std::string& value);
    void SetBody(const std::string& text) { m_body = text; }
    std::string GetBody() const { return m_body; }

    // The POST text: "Name: value" lines, an empty line, the body (CR LF added when it does
    // not end in LF), every line that begins with "." given a second one, and ".\r\n".
    // A NUL byte ends the text.
    std::string Compose() const;

    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using HeaderMap = std::map<std::string, std::string, NameLess>;
    const HeaderMap& Headers() const { return m_headers; }

private:
    HeaderMap m_headers;
    std::string m_body;
};

// One post handed to a news connection: the article and the server to post it to.
struct OutgoingArticle {
    UsenetArticle article;
    std::string server;
};
