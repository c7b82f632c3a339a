// Post folders: the OutBox, Sent and Drafts paths under the post folder, the first post
// waiting in the OutBox, and moving a sent post to Sent.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "dialogs/post/PostFolders.h"
#include "support/TestSupport.h"

TEST(PostFolders, PathsUnderTheRoot)
{
    struct Case {
        const char* root;
        const char* outBox;
    } cases[] = {
        {"C:\\Posts", "C:\\Posts\\OutBox"},
        {"C:\\Posts\\", "C:\\Posts\\OutBox"},   // no doubled backslash
        {"C:\\Posts/", "C:\\Posts/OutBox"},
        {"", "OutBox"},
    };
    for (const Case& c : cases) {
        PostFolders f(c.root);
        EXPECT_EQ(f.GetRoot(), c.root);
        EXPECT_EQ(f.GetOutBox(), c.outBox) << c.root;
    }
    PostFolders f("D:\\x\\");
    EXPECT_EQ(f.GetSent(), "D:\\x\\Sent");
    EXPECT_EQ(f.GetDrafts(), "D:\\x\\Drafts");
    f.SetRoot("E:\\y");
    EXPECT_EQ(f.GetSent(), "E:\\y\\Sent");

    EXPECT_EQ(PostFileExtension(), ".nws");
    EXPECT_EQ(PostFileName("<abc$%_@pellwick.invalid>"), "_abc$%_@pellwick.invalid_.nws");
    EXPECT_EQ(PostFileName("<a/b\\c:d>"), "_a_b_c_d_.nws");
}

TEST(PostFolders, FirstOutBoxPost)
{
    pwtest::TempDir dir;
    PostFolders f(dir.Path());
    std::string path = "unchanged";
    EXPECT_FALSE(f.FirstOutBoxPost(path));   // no OutBox at all
    ASSERT_TRUE(CreateDirectoryA(f.GetOutBox().c_str(), nullptr));
    EXPECT_FALSE(f.FirstOutBoxPost(path));   // an empty one
    ASSERT_TRUE(pwtest::WriteFileBytes(f.GetOutBox() + "\\note.txt", "not a post"));
    EXPECT_FALSE(f.FirstOutBoxPost(path));
    // A folder whose name ends in ".nws" is not a post.
    ASSERT_TRUE(CreateDirectoryA((f.GetOutBox() + "\\x.nws").c_str(), nullptr));
    EXPECT_FALSE(f.FirstOutBoxPost(path));
    EXPECT_EQ(path, "unchanged");
    ASSERT_TRUE(RemoveDirectoryA((f.GetOutBox() + "\\x.nws").c_str()));

    ASSERT_TRUE(pwtest::WriteFileBytes(f.GetOutBox() + "\\_a@b_.nws", "Subject: s\r\n\r\n"));
    ASSERT_TRUE(f.FirstOutBoxPost(path));
    EXPECT_EQ(path, f.GetOutBox() + "\\_a@b_.nws");

    // A root that ends in a separator gives the same path.
    PostFolders g(dir.Path() + "\\");
    std::string other;
    ASSERT_TRUE(g.FirstOutBoxPost(other));
    EXPECT_EQ(other, path);
}

TEST(PostFolders, MovePostToSentCreatesSentAndNeverOverwrites)
{
    pwtest::TempDir dir;
    PostFolders f(dir.Path());
    const std::string id = "<id1@pellwick.invalid>";
    const std::string name = PostFileName(id);
    ASSERT_TRUE(CreateDirectoryA(f.GetOutBox().c_str(), nullptr));

    const std::string path = f.GetOutBox() + "\\" + name;
    EXPECT_FALSE(f.MovePostToSent(path));   // nothing in the OutBox

    ASSERT_TRUE(pwtest::WriteFileBytes(f.GetOutBox() + "\\" + name, "first"));
    ASSERT_TRUE(f.MovePostToSent(path));   // Sent did not exist yet
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(f.GetSent() + "\\" + name, bytes));
    EXPECT_EQ(bytes, "first");
    EXPECT_FALSE(pwtest::ReadFileBytes(f.GetOutBox() + "\\" + name, bytes));

    // Sent twice from one editor: the same name again goes in beside the first.
    for (const char* text : {"second", "third"}) {
        ASSERT_TRUE(pwtest::WriteFileBytes(f.GetOutBox() + "\\" + name, text));
        ASSERT_TRUE(f.MovePostToSent(path)) << text;
        EXPECT_FALSE(pwtest::ReadFileBytes(f.GetOutBox() + "\\" + name, bytes)) << text;
    }
    ASSERT_TRUE(pwtest::ReadFileBytes(f.GetSent() + "\\" + name, bytes));
    EXPECT_EQ(bytes, "first");
    ASSERT_TRUE(pwtest::ReadFileBytes(f.GetSent() + "\\_id1@pellwick.invalid_(1).nws", bytes));
    EXPECT_EQ(bytes, "second");
    ASSERT_TRUE(pwtest::ReadFileBytes(f.GetSent() + "\\_id1@pellwick.invalid_(2).nws", bytes));
    EXPECT_EQ(bytes, "third");
}

TEST(PostFolders, MovePostToSentFailsWhenSentCannotBeMade)
{
    pwtest::TempDir dir;
    PostFolders f(dir.Path());
    const std::string id = "<id2@pellwick.invalid>";
    ASSERT_TRUE(CreateDirectoryA(f.GetOutBox().c_str(), nullptr));
    ASSERT_TRUE(pwtest::WriteFileBytes(f.GetOutBox() + "\\" + PostFileName(id), "kept"));
    // A file stands where the Sent folder would be: the post stays where it is.
    ASSERT_TRUE(pwtest::WriteFileBytes(f.GetSent(), "a file, not a folder"));
    EXPECT_FALSE(f.MovePostToSent(f.GetOutBox() + "\\" + PostFileName(id)));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(f.GetOutBox() + "\\" + PostFileName(id), bytes));
    EXPECT_EQ(bytes, "kept");
}

// A sent post is moved by the path it was read from, whatever its name says: a post without
// a Message-ID, or filed under a name of its own, leaves the OutBox like any other.
TEST(PostFolders, MovePostToSentTakesThePostByItsPath)
{
    pwtest::TempDir dir;
    PostFolders f(dir.Path());
    ASSERT_TRUE(CreateDirectoryA(f.GetOutBox().c_str(), nullptr));
    for (const char* name : {"no id.nws", ".nws", "odd name.nws"}) {
        const std::string path = f.GetOutBox() + "\\" + name;
        ASSERT_TRUE(pwtest::WriteFileBytes(path, name));
        ASSERT_TRUE(f.MovePostToSent(path)) << name;
        std::string bytes;
        EXPECT_FALSE(pwtest::ReadFileBytes(path, bytes)) << name;
        ASSERT_TRUE(pwtest::ReadFileBytes(f.GetSent() + "\\" + name, bytes)) << name;
        EXPECT_EQ(bytes, name);
    }
}

// Only a missing OutBox, or one without posts, is empty: one that cannot be listed says so.
TEST(PostFolders, AnOutBoxThatCannotBeListedIsNotEmpty)
{
    pwtest::TempDir dir;
    std::string path;
    unsigned long error = 1;
    EXPECT_FALSE(PostFolders(dir.Path()).FirstOutBoxPostExcept(path, {}, &error));   // no OutBox
    EXPECT_EQ(error, 0u);
    PostFolders f(dir.Path());
    ASSERT_TRUE(CreateDirectoryA(f.GetOutBox().c_str(), nullptr));
    error = 1;
    EXPECT_FALSE(f.FirstOutBoxPostExcept(path, {}, &error));   // an empty one
    EXPECT_EQ(error, 0u);
    // A post folder whose name the file system refuses cannot be listed.
    error = 0;
    EXPECT_FALSE(PostFolders(dir.Path() + "\\bad|name").FirstOutBoxPostExcept(path, {}, &error));
    EXPECT_NE(error, 0u);
}
