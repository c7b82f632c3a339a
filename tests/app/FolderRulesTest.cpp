// The attachments folder rule: which folder wins, the per-group subfolder (made safe,
// since the name comes from a list file), the trailing separator, and the hand-over's
// entry that asks for the main folder.
#include <gtest/gtest.h>

#include <string>

#include "app/ArticleWiring.h"
#include "app/FolderRules.h"
#include "connections/ArticleLinks.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"

namespace {

struct Folders {
    const char* group;
    const char* list;
    const char* picDir;
    bool subfolders;
    const char* groupName;
    const char* expected;
};

} // namespace

TEST(FolderRules, AttachmentsDirTakesTheFirstFolderGiven)
{
    const Folders cases[] = {
        {"C:\\g", "C:\\l", "C:\\p", false, "alt.x", "C:\\g\\"},
        {"", "C:\\l\\", "C:\\p", false, "alt.x", "C:\\l\\"},
        {"", "", "C:\\p", false, "alt.x", "C:\\p\\"},
        {"", "", "", false, "alt.x", "C:\\inst\\Attachments\\"},
        // The list's subfolder option: only for a group without a folder of its own.
        {"", "C:\\l", "C:\\p", true, "alt.x", "C:\\l\\alt.x\\"},
        {"C:\\g", "C:\\l", "C:\\p", true, "alt.x", "C:\\g\\"},
        {"", "", "C:\\p", true, "", "C:\\p\\"},
        // A name from the list file names one folder, never a path.
        {"", "C:\\l", "", true, "..\\..\\evil", "C:\\l\\.._.._evil\\"},
        {"", "C:\\l", "", true, "..", "C:\\l\\__\\"},
    };
    SetInstallPath("C:\\inst");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SetPicDir(c.picDir);
        CGroupList list;
        list.m_folder = c.list;
        list.m_createSubfolders = c.subfolders ? 1 : 0;
        CGroup group;
        group.m_folder = c.group;
        group.m_name = c.groupName;
        EXPECT_EQ(AttachmentsDir(&list, &group), c.expected);
    }
    // No list and no group: the main attachments folder.
    SetPicDir("C:\\p");
    EXPECT_EQ(AttachmentsDir(nullptr, nullptr), "C:\\p\\");
    SetPicDir("");
    EXPECT_EQ(AttachmentsDir(nullptr, nullptr), "C:\\inst\\Attachments\\");
    SetInstallPath("");
    EXPECT_EQ(AttachmentsDir(nullptr, nullptr), "");
}

TEST(FolderRules, TheHandOverIsWiredToTheMainFolderAndTheEngineSide)
{
    WireArticleLinks();
    ASSERT_NE(g_ArticleLinks.partFileName, nullptr);
    ASSERT_NE(g_ArticleLinks.decodeNow, nullptr);
    ASSERT_NE(g_ArticleLinks.attachmentsDir, nullptr);
    EXPECT_NE(g_ArticleLinks.showArticle, nullptr);
    EXPECT_NE(g_ArticleLinks.reportStatus, nullptr);
    // No plug-ins are loaded: none takes a file.
    ASSERT_NE(g_ArticleLinks.offerToPlugins, nullptr);
    EXPECT_FALSE(g_ArticleLinks.offerToPlugins("C:\\x.jpg", "", "C:\\x.1.1.PWT"));
    SetInstallPath("C:\\inst");
    SetPicDir("C:\\p");
    EXPECT_EQ(g_ArticleLinks.attachmentsDir(), "C:\\p\\");
    // Until the engine runs, complete sets decode on the calling thread.
    EXPECT_EQ(g_ArticleLinks.queueDecode, nullptr);
}
