#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headers/ArticleInfo.h"

namespace {

// Texts placed in an arena live as long as any string still holds them, whatever becomes
// of the arena: a copy made before Clear reads the same bytes after it.
TEST(SharedString, ArenaTextsOutliveClearWhileHeld)
{
    auto arena = std::make_unique<StringArena>();
    std::vector<SharedString> held;
    std::string big(300000, 'q');  // past a quarter chunk: a chunk of its own
    SharedString a, b, c;
    a.Assign("alpha", 5, arena.get());
    b.Assign(big.data(), big.size(), arena.get());
    c.Assign("", 0, arena.get());
    for (int i = 0; i < 50000; ++i) {  // several chunks
        std::string t = "text " + std::to_string(i);
        SharedString s;
        s.Assign(t.data(), t.size(), arena.get());
        if (i % 10000 == 0)
            held.push_back(s);
    }
    EXPECT_GT(arena->GetReservedBytes(), 1u << 20);
    SharedString copyA(a), copyB;
    copyB = b;
    arena->Clear();
    EXPECT_EQ(0u, arena->GetReservedBytes());
    arena.reset();
    EXPECT_STREQ("alpha", a.c_str());
    EXPECT_STREQ("alpha", copyA.c_str());
    EXPECT_EQ(big, std::string(copyB.c_str(), copyB.size()));
    EXPECT_STREQ("", c.c_str());
    EXPECT_EQ(0u, c.size());
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ("text " + std::to_string(i * 10000), held[i].c_str());
    EXPECT_TRUE(copyA.SharesWith(a));
    a.Clear();
    EXPECT_STREQ("alpha", copyA.c_str());
}

// Heap and arena strings mix freely: assignment either way, moves, and self-assignment.
TEST(SharedString, HeapAndArenaMix)
{
    StringArena arena;
    SharedString heap("heap", 4), inArena;
    inArena.Assign("arena", 5, &arena);
    SharedString x = heap;
    x = inArena;
    EXPECT_STREQ("arena", x.c_str());
    const SharedString& same = x;
    x = same;
    EXPECT_TRUE(x.SharesWith(inArena));
    SharedString moved(std::move(x));
    EXPECT_STREQ("arena", moved.c_str());
    EXPECT_STREQ("", x.c_str());
    moved = heap;
    EXPECT_TRUE(moved.Equals("heap", 4));
    inArena.Assign("again", 5, &arena);  // a new text; the old block stays counted until its chunk goes
    EXPECT_STREQ("again", inArena.c_str());
}

// A record read into an arena keeps its parent's texts when they are equal, and a copy of
// it outlives the arena (a queued article after its list is emptied).
TEST(SharedString, CacheRecordTextsInAnArena)
{
    auto arena = std::make_unique<StringArena>();
    CArticleInfo parent, child;
    const char* pos = "10+1\t5f5e100\t2\t400\t0\t+a1@news.example.com\tset \"f.rar\" yEnc (1/3)\tJoe <j@x>\r\n";
    ASSERT_TRUE(parent.ParseCacheRecord(pos, nullptr, arena.get()));
    pos = "11-a\t2\t3\t2\t400\t0\t\x0f\x1f" "2\r\n";
    ASSERT_TRUE(child.ParseCacheRecord(pos, &parent, arena.get()));
    EXPECT_TRUE(child.subject.SharesWith(parent.subject));
    EXPECT_TRUE(child.poster.SharesWith(parent.poster));
    EXPECT_TRUE(child.fileName.SharesWith(parent.fileName));
    EXPECT_EQ("a2@news.example.com", child.GetMessageId());
    EXPECT_EQ(2u, child.part);
    std::unique_ptr<CArticleInfo> queued(new CArticleInfo(child));
    parent = CArticleInfo();
    child = CArticleInfo();
    arena.reset();
    EXPECT_STREQ("set \"f.rar\" yEnc (1/3)", queued->subject.c_str());
    EXPECT_STREQ("f.rar", queued->GetFileName());
    EXPECT_STREQ("Joe <j@x>", queued->poster.c_str());
    EXPECT_EQ("a2@news.example.com", queued->GetMessageId());
}

} // namespace
