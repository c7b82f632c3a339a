// Subjects next to memory no one may read. The parser's searches read whole aligned 16-byte
// blocks, past a subject's NUL and before its first byte; these tests show that they never
// reach another page and that their answers do not depend on the bytes around the subject.
// (The address-sanitizer builds search byte by byte, so this file runs in the Windows build.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "headers/SubjectParser.h"

namespace {

// Pages around a readable one that no one may touch: a search that reads past a subject's NUL
// onto the next page, or before its start onto the previous one, faults here.
class GuardedPage {
public:
    GuardedPage()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = static_cast<char*>(VirtualAlloc(nullptr, 3 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        DWORD old = 0;
        if (m_base != nullptr && !VirtualProtect(m_base + m_page, m_page, PAGE_READWRITE, &old)) {
            VirtualFree(m_base, 0, MEM_RELEASE);
            m_base = nullptr;
        }
    }
    ~GuardedPage()
    {
        if (m_base != nullptr) VirtualFree(m_base, 0, MEM_RELEASE);
    }
    char* First() const { return m_base + m_page; }
    size_t Size() const { return m_page; }
    bool Ok() const { return m_base != nullptr; }

private:
    char* m_base = nullptr;
    size_t m_page = 0;
};

struct SubjectAnswers {
    bool found = false;
    uint32_t part = 0, total = 0;
    uint64_t key = 0;
    std::string withBlanks, noBlanks, lastResort;
    bool operator==(const SubjectAnswers& o) const
    {
        return found == o.found && part == o.part && total == o.total && key == o.key &&
               withBlanks == o.withBlanks && noBlanks == o.noBlanks && lastResort == o.lastResort;
    }
};

SubjectAnswers AnswersFor(const char* s)
{
    SubjectAnswers a;
    a.found = FindPartCounter(s, &a.part, &a.total);
    a.key = SubjectKey(s, "poster");
    char name[261];
    ExtractFileNameWithBlanks(s, name, sizeof(name), false);
    a.withBlanks = name;
    ExtractFileNameNoBlanks(s, name, sizeof(name), false);
    a.noBlanks = name;
    ExtractFileNameWithBlanks(s, name, 40, true);
    a.lastResort = name;
    return a;
}

// A subject whose NUL is the last readable byte before a no-access page, or whose first byte
// is the first one after such a page, at every offset near the boundary, gives the answers it
// gives anywhere else: the 16-byte searches stay inside the aligned blocks of the subject.
TEST(SubjectParserTest, SubjectsAtPageEdgesGiveTheSameAnswers)
{
    GuardedPage page;
    ASSERT_TRUE(page.Ok());
    const std::string subjects[] = {
        "",
        "x",
        ".",
        "\"",
        "(1/2)",
        "a.jpg",
        "[2/9] - \"holiday pics.part07.rar\" yEnc (13/47)",
        "Artist - Title.mp3 (1/3)",
        "\"con .log\" yEnc (1/1)",
        "file.rar (1/0) [3/4]",
        "x " + std::string(40, '.') + " (1/2)",
        std::string(70, '(') + "1/2)",
        std::string(300, 'a') + ".jpg (7/9)",
    };
    for (const std::string& subject : subjects) {
        const SubjectAnswers expected = AnswersFor(subject.c_str());
        const size_t size = subject.size() + 1;
        ASSERT_LT(size + 32, page.Size());
        for (size_t shift = 0; shift < 32; ++shift) {
            // The NUL on the page's last byte first, then up to 31 bytes before it.
            char* end = page.First() + page.Size() - size - shift;
            memset(page.First(), '(', page.Size());
            memcpy(end, subject.c_str(), size);
            EXPECT_TRUE(expected == AnswersFor(end)) << subject << " ending " << shift << " before the page end";
            // The subject at the page's start, bytes after its NUL left as they were.
            char* start = page.First() + shift;
            memset(page.First(), '/', page.Size());
            memcpy(start, subject.c_str(), size);
            EXPECT_TRUE(expected == AnswersFor(start)) << subject << " starting " << shift << " after the page start";
        }
    }
}

} // namespace
