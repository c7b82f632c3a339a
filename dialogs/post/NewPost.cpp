/*
 * Builds the OutgoingPost for a new article and hands it to a PostEditor, with one Message-ID
 * giving both the header and the post's file name, so it is made first.
 */
#include "dialogs/post/NewPost.h"

#include "dialogs/post/MessageId.h"
#include "dialogs/post/PostEditor.h"
#include "dialogs/post/PostFolders.h"
#include "foundation/Globals.h"
#include "foundation/PWVersion.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"

std::string PostFolderRoot()
{
    return gSettings.GetPath("PostFolder", "$(MyDocuments)Pellwick\\Posts", true);
}

std::string PostUserAgent() { return "Pellwick/" + CPWVersion().GetVersionString(); }

bool OnNewPost(HWND mainWnd, const std::string& currentGroup)
{
    PostFolders folders(PostFolderRoot());
    const std::string id = MakeMessageId();

    OutgoingPost post;
    post.fileName = PostFileName(id);
    post.outBox = folders.GetOutBox();
    post.drafts = folders.GetDrafts();
    post.notifier.m_hWnd = mainWnd;
    post.notifier.m_msg = PW_FORMDONE;

    // An empty value is not set, so its field starts empty.
    const char* from = GetFrom();
    post.article.SetHeader("Message-ID", id);
    post.article.SetHeader("From", from ? from : "");
    post.article.SetHeader("User-Agent", PostUserAgent());
    post.article.SetHeader("Newsgroups", currentGroup);

    // With deleteOnDestroy true the editor frees itself when its window goes. Load sets that only
    // after the window exists, so an editor whose window could not be created is still owned here.
    PostEditor* editor = new PostEditor();
    if (!editor->Load(mainWnd, post, 640, 480, true)) delete editor;
    return true;
}
