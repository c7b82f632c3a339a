#include "foundation/ByteSearch.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every length across a few 16-byte steps, the byte at every place and nowhere, in a
// buffer of exactly that length: the search must agree with a plain walk and read
// nothing past the end.
TEST(ByteSearch, AgreesWithAPlainWalkAtEveryPlace)
{
    for (char wanted : {'\n', '\0', '\xff'}) {
        for (size_t n = 0; n <= 70; ++n) {
            for (size_t at = 0; at <= n; ++at) {   // at == n: not there
                std::unique_ptr<char[]> buffer(new char[n ? n : 1]);
                for (size_t i = 0; i < n; ++i)
                    buffer[i] = static_cast<char>('a' + i % 26);
                if (at < n)
                    buffer[at] = wanted;
                const char* hit = FindByte(buffer.get(), n, wanted);
                if (at < n)
                    EXPECT_EQ(hit, buffer.get() + at) << "n " << n << " at " << at;
                else
                    EXPECT_EQ(hit, nullptr) << "n " << n;
            }
        }
    }
}

TEST(ByteSearch, FindsTheFirstOfSeveral)
{
    const char text[] = "0123456789abcdefghij\nklmnopqrstuvwxyz\n\n";
    const size_t n = sizeof(text) - 1;
    EXPECT_EQ(FindByte(text, n, '\n'), text + 20);
    EXPECT_EQ(FindByte(text + 21, n - 21, '\n'), text + 37);
    EXPECT_EQ(FindByte(text, 20, '\n'), nullptr);
}

} // namespace
