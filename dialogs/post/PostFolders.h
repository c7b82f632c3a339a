#pragma once
// Where post files live: under the post folder, "OutBox" holds the posts waiting to be
// sent, "Sent" those a session has posted, and "Drafts" is carried with each new post.
// The editor names a post file after its article's Message-ID; a session moves a sent post
// by the path it read it from, so a post filed under any other name (or one without a
// Message-ID) leaves the OutBox all the same.
#include <string>
#include <vector>

// ".nws"
std::string PostFileExtension();
// The file name (no folder) of the post with this Message-ID: the id made safe for the
// file system ("<" and ">" become "_"), then ".nws".
std::string PostFileName(const std::string& messageId);

class PostFolders {
public:
    // root: the post folder, macros already expanded. Nothing is created on disk.
    explicit PostFolders(const std::string& root = std::string());
    virtual ~PostFolders() = default;

    void SetRoot(const std::string& root);
    const std::string& GetRoot() const { return m_root; }
    const std::string& GetDrafts() const { return m_drafts; }
    const std::string& GetOutBox() const { return m_outBox; }
    const std::string& GetSent() const { return m_sent; }

    // The full path of the first "*.nws" file the OutBox lists. False when there is none,
    // or when that first match is a folder, a system file or a reparse point (no further
    // match is looked at).
    bool FirstOutBoxPost(std::string& path) const;
    // The full path of the first "*.nws" file, in listing order, that is not in skip
    // (full paths in lower case) and is neither a folder, a system file nor a reparse point.
    // False when there is none; listError then receives the system error when the OutBox
    // exists but could not be listed (0 when it is missing or holds no such file).
    bool FirstOutBoxPostExcept(std::string& path, const std::vector<std::string>& skip,
                               unsigned long* listError = nullptr) const;

    // Moves the post file at postPath (one the OutBox listed) to Sent under its own name,
    // creating Sent when it is missing. A post of the same name already in Sent is kept, and
    // this one goes in under the first free "name(n).nws". False when the file is not there
    // or could not be moved (logged).
    bool MovePostToSent(const std::string& postPath) const;

private:
    std::string m_root;
    std::string m_drafts;
    std::string m_outBox;
    std::string m_sent;
};
