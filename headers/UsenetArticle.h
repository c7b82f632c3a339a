#pragma once
// A plain-text news article as the posting road carries it: headers ordered by name
// without regard to letter case, and a body kept exactly as given. Compose makes the
// bytes that follow a server's "340" to POST; the post file text is what waits in the
// OutBox. This file and its .cpp work on byte buffers only; reading and writing the file
// itself lives in UsenetArticleFile.cpp.
#include <cstddef>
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

    // The POST text: "Name: value" lines, an empty line and the body, cut at a NUL byte,
    // every line end made CR LF (the last line ended when it is not), every line that
    // begins with "." given a second one, and ".\r\n".
    std::string Compose() const;

    // The bytes of a post file: "Name: value" CR LF per header, CR LF, the body as stored.
    std::string PostFileText() const;
    // Replaces the article by what the post file bytes hold (data need not end in a NUL).
    // Header lines end at a CR LF not followed by a blank or TAB, and are unfolded; the
    // first empty line starts the body, which runs to the first NUL or the end. Returns
    // where a NUL byte cut the text (its offset), or size when there was none.
    size_t ParsePostFile(const char* data, size_t size);

    // Reads a post file; false, with the article unchanged, when it cannot be read.
    bool Load(const std::string& path);
    // Writes the post file whole under a temporary name, then puts it in the place of any
    // old one; false when anything failed, and an old file is then left as it was.
    bool Save(const std::string& path) const;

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
