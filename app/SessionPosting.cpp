// Sending the OutBox before a session's online refresh: the waiting post files go out one
// at a time through the session's own connection, each one the server took (and only
// those) moves to Sent, and the header download follows when nothing is left to send.
#include "app/SearchSession.h"

#include <algorithm>
#include <cctype>

#include "connections/CPWNNTP.h"
#include "dialogs/post/NewPost.h"
#include "dialogs/post/PostFolders.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "headers/UsenetArticle.h"

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return s;
}

// Post files the server took that could not be moved to Sent (lower-case paths), for the
// rest of the run: every session's refresh passes them over, so a post goes out once
// however often the OutBox is sent. Only the GUI thread sends the OutBox.
std::vector<std::string>& SentButNotMoved()
{
    static std::vector<std::string> paths;
    return paths;
}

} // namespace

int CSearchSession::SendOutbox()
{
    if (pnntp1 && pnntp1->IsJobActive())
        return 0;
    PostFolders folders(PostFolderRoot());
    std::string path;
    // A post tried once in this pass (refused, or sent and not movable) is passed over:
    // the pass ends with the header download, not with the same post again and again.
    UsenetArticle article;
    for (;;) {
        std::vector<std::string> skip = m_postsThisPass;
        skip.insert(skip.end(), SentButNotMoved().begin(), SentButNotMoved().end());
        unsigned long listError = 0;
        if (!folders.FirstOutBoxPostExcept(path, skip, &listError)) {
            if (listError != 0) {
                ErrorLogPrintf("%T: SendOutbox(): cannot list the OutBox %s (error %d); nothing is sent.\n",
                               folders.GetOutBox().c_str(), static_cast<int>(listError));
                m_log.AddLine("The OutBox %s cannot be read (error %d); its posts are not sent.",
                              folders.GetOutBox().c_str(), static_cast<int>(listError));
            }
            return 0;
        }
        if (article.Load(path))
            break;
        // A post file that cannot be read stays where it is for the next pass; the ones
        // after it still go out in this one.
        m_postsThisPass.push_back(Lower(path));
        ErrorLogPrintf("%T: SendOutbox(): cannot load the post file %s.\n", path.c_str());
        m_log.AddLine("The post file %s cannot be read; it stays in the OutBox.", path.c_str());
    }
    if (!EnsureSubjectConnection())
        return 0;
    OutgoingArticle outgoing;
    outgoing.article = article;
    const char* configured = GetNewsServer();
    outgoing.server = (m_pGroupList && !m_pGroupList->m_server.empty()) ? m_pGroupList->m_server
                                                                         : std::string(configured ? configured : "");
    m_postsThisPass.push_back(Lower(path));
    m_postingPath = path;
    if (!pnntp1->Post(outgoing, OnConnectionDone, reinterpret_cast<uintptr_t>(this), 3))
        return 0;
    return 1;
}

void CSearchSession::OnPostFinished()
{
    if (pnntp1) {
        const std::string messageId = pnntp1->GetPostedArticle().GetHeader("Message-ID");
        if (pnntp1->IsPostAccepted() && !m_postingPath.empty()) {
            PostFolders folders(PostFolderRoot());
            if (!folders.MovePostToSent(m_postingPath)) {
                SentButNotMoved().push_back(Lower(m_postingPath));
                m_log.AddLine("The post %s was sent but could not be moved to Sent; it is not sent again in this "
                              "run.",
                              m_postingPath.c_str());
                ErrorLogPrintf("%T: OnPostFinished(): post %s (%s) sent but left in the OutBox; not sent again "
                               "in this run.\n",
                               m_postingPath.c_str(), messageId.c_str());
            }
        } else if (!pnntp1->IsPostAccepted()) {
            // The server's own answer is already in this log and the error log (the
            // connection writes it); the post waits in the OutBox for the next refresh.
            m_log.AddLine("The post %s was not accepted by the server; it stays in the OutBox.", messageId.c_str());
            ErrorLogPrintf("%T: OnPostFinished(): post %s not accepted; left in the OutBox.\n", messageId.c_str());
        }
        pnntp1->CloseHandle();
    }
    m_postingPath.clear();
    if (SendOutbox() == 1)
        return;
    OnRefresh(true);
}
