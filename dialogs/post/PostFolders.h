#pragma once
// Where post files live: under the post folder, "OutBox" holds the posts waiting to be
// sent, "Sent" those a session has posted, and "Drafts" is carried with each new post.
// A post file is named after its article's Message-ID, so the name made when the editor
// saves it and the name made when a session moves it to Sent always agree.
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
    bool FirstOutBoxPostExcept(std::string& path, const std::vector<std::string>& skip) const;

    // Moves the post of this Message-ID from the OutBox to Sent, creating Sent when it is
    // missing. A post of the same name already in Sent is kept, and this one goes in under
    // the first free "name(n).nws", so a sent post is never left in the OutBox to be sent
    // again. False when the OutBox file is not there or could not be moved.
    bool MovePostToSent(const std::string& messageId) const;

private:
    std::string m_root;
    std::string m_drafts;
    std::string m_outBox;
    std::string m_sent;
};
