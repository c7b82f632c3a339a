// The set decoder's block writer, with and without its thread: bytes land where the seeks
// put them across block boundaries, and a failed write is reported by Commit, Finish and the
// output's Close.
#include "decode/OutputFileBuf.h"
#include "decode/OverlappedWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Writes the bytes at the writer's position and keeps the expected file alongside.
void Put(OverlappedWriter& w, std::string& model, uint64_t& pos, const std::string& bytes)
{
    uint8_t* dst = w.Space(bytes.size());
    memcpy(dst, bytes.data(), bytes.size());
    EXPECT_TRUE(w.Commit(bytes.size()));
    if (model.size() < pos + bytes.size())
        model.resize(size_t(pos + bytes.size()), '\0');
    model.replace(size_t(pos), bytes.size(), bytes);
    pos += bytes.size();
}

std::string Random(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

} // namespace

TEST(OverlappedWriter, BytesLandWhereTheSeeksPutThem)
{
    const size_t block = OverlappedWriter::kBlockSize;
    for (bool threaded : {true, false}) {
        pwtest::TempDir dir;
        OutputFileBuf out;
        ASSERT_TRUE(out.Open((dir / "out.bin").c_str()));
        std::string model;
        uint64_t pos = 0;
        {
            OverlappedWriter w(out, threaded);
            // Runs that end inside blocks, more than all blocks hold at once.
            for (unsigned i = 0; i < 3 * OverlappedWriter::kBlocks; ++i)
                Put(w, model, pos, Random(block / 3 + 777, i));
            // A seek to where the bytes continue anyway, one forward (a hole of zeros),
            // one back over written bytes, then a run longer than a block.
            ASSERT_TRUE(w.Seek(pos));
            pos += 100000;
            ASSERT_TRUE(w.Seek(pos));
            Put(w, model, pos, Random(5000, 50));
            pos = 12345;
            ASSERT_TRUE(w.Seek(pos));
            Put(w, model, pos, Random(block / 2, 51));
            pos = model.size() + 3;
            ASSERT_TRUE(w.Seek(pos));
            Put(w, model, pos, Random(block * 2 + 5, 52));
            // Nothing committed after a seek: the file is not lengthened.
            ASSERT_TRUE(w.Seek(pos + 999999));
            w.Space(10);
            EXPECT_EQ(threaded, w.Threaded());
            EXPECT_TRUE(w.Finish());
            EXPECT_TRUE(w.Finish());   // a second call changes nothing
        }
        EXPECT_TRUE(out.Close());
        std::string got;
        ASSERT_TRUE(pwtest::ReadFileBytes(dir / "out.bin", got));
        ASSERT_EQ(got.size(), model.size()) << threaded;
        EXPECT_TRUE(got == model) << threaded;
    }
}

TEST(OverlappedWriter, RefusedWriteIsReportedThroughTheOutput)
{
    // A stream opened for reading refuses every write, as a full or read-only disk does.
    for (bool threaded : {true, false}) {
        pwtest::TempDir dir;
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "ro.bin", "x"));
        OutputFileBuf out;
        FILE* f = fopen((dir / "ro.bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(out.Attach(f));
        OverlappedWriter w(out, threaded);
        bool refused = false;
        // Enough blocks that the failure is met while the writer is still given more.
        for (int i = 0; i < 4 * OverlappedWriter::kBlocks; ++i) {
            uint8_t* dst = w.Space(OverlappedWriter::kBlockSize);
            memset(dst, 'a', OverlappedWriter::kBlockSize);
            if (!w.Commit(OverlappedWriter::kBlockSize))
                refused = true;
        }
        EXPECT_FALSE(w.Finish()) << threaded;
        EXPECT_TRUE(w.Failed());
        // A block comes back for reuse only after its write was tried, so once every block
        // has been handed off once, a Commit must have seen the refusal.
        EXPECT_TRUE(refused) << threaded;
        EXPECT_FALSE(out.Close()) << threaded;
        std::string kept;
        ASSERT_TRUE(pwtest::ReadFileBytes(dir / "ro.bin", kept));
        EXPECT_EQ(kept, "x");
    }
}
