/*
 * Compiles search expressions and matches them against lines, checking results, error codes and
 * error offsets from tables, then compares the word and wildcard searches beneath them with slow,
 * plain matchers on pseudo-random input. Compiling reports through a per-thread error code and
 * position, so a test that reads these clears them first. The operator put between neighbouring
 * operands is a global read at compile time; tests that set it do so through a guard object that
 * restores it. The generators have fixed seeds, so a failing round comes back on the next run.
 */
#include "headers/SearchString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "headers/WildcardMatch.h"

namespace {

// Puts the implicit operator back after a test changes it.
struct ImplicitOperator {
    // The old value is saved in the initializer list, before the body stores the new one; the
    // other way round the destructor would restore the changed value.
    explicit ImplicitOperator(SearchNodeKind k) : old(g_ImplicitOperator.load()) { g_ImplicitOperator = k; }
    ~ImplicitOperator() { g_ImplicitOperator = old; }
    SearchNodeKind old;
};

// A code of 0 means the expression compiled. The position is a byte offset into the text, and it
// stays 0 when there is no error.
struct ErrorCase {
    const char* text;
    int code;
    int position;
};

TEST(SearchStringTest, ErrorsAndOffsets)
{
    // A symbol operator with nothing before it reports its own offset, a word operator the offset
    // just past the word: "a & | b" gives 4, where the bar stands, but "a AND OR b" gives 8, after
    // OR. Missing text after an operator is reported where the operand should begin, so "(a &)"
    // gives 4, the closing bracket. In "a &)" the unmatched bracket wins over the missing operand:
    // code 3, one past the bracket.
    const ErrorCase cases[] = {
        {"abc", 0, 0},
        {"AND", 5, 3},
        {"and", 5, 3},
        {"android", 0, 0},
        {"NOT", 9, 3},
        {"nothing", 0, 0},
        {"OR", 6, 2},
        {"order", 0, 0},
        {"(a", 4, 2},
        {"a)", 3, 2},
        {"()", 10, 1},
        {"a |", 8, 3},
        {",", 11, 0},
        {"a ,", 12, 3},
        {"(a &)", 7, 4},
        {"a &)", 3, 4},
        {"\"abc", 1, 4},
        {"a \"b\" \"c", 1, 8},
        {"a \x01 b", 2, 2},
        {"& a", 5, 0},
        {"| a", 6, 0},
        {"a & | b", 6, 4},
        {"a AND OR b", 6, 8},
        {"(a |)", 8, 4},
        {"(a ,)", 12, 4},
        {"(!)", 9, 2},
        {"a !", 9, 3},
        {"a &", 7, 3},
        {"((a)", 4, 4},
        {"a & (b | c) , !d", 0, 0},
        {"  \t\r\n\v\f", 0, 0},
        {"a\tb", 0, 0},
        {"\xe9t\xe9", 0, 0},
    };
    for (const ErrorCase& c : cases) {
        // Clears what the previous row left behind, so an error seen below comes from compiling
        // this text.
        SetSearchErrorCode(0);
        SetSearchErrorPosition(0);
        SearchString s(c.text);
        EXPECT_EQ(c.code, GetSearchErrorCode()) << c.text;
        EXPECT_EQ(c.position, GetSearchErrorPosition()) << c.text;
        // Validation comes after the code and position were read, so whatever it does to the
        // thread's error state cannot disturb those two checks.
        EXPECT_EQ(c.code == 0, IsValidSearchString(c.text)) << c.text;
        EXPECT_STREQ(c.text, s.GetText());
    }
    EXPECT_FALSE(IsValidSearchString(nullptr));
    // A stale error code must not leak into the answer for an empty expression, which is valid.
    SetSearchErrorCode(4);
    EXPECT_TRUE(IsValidSearchString(""));
}

TEST(SearchStringTest, ErrorTexts)
{
    // Indexed by error code. Code 0 and code 13, one past the last code with a message, both read
    // as an empty text.
    const char* texts[] = {"", "Missing quotation mark", "Invalid character in string",
                           "Closing ')' found without an opening '('",
                           "Opening '(' found without a closing ')'", "Missing text before AND",
                           "Missing text before OR", "Missing text after AND", "Missing text after OR",
                           "Missing text after NOT", "Missing text after opening '('",
                           "Missing text before comma", "Missing text after comma", ""};
    for (int code = 0; code <= 13; ++code) {
        SetSearchErrorCode(code);
        EXPECT_STREQ(texts[code], GetSearchErrorText()) << code;
    }
    SetSearchErrorCode(-1);
    EXPECT_STREQ("", GetSearchErrorText());
    // Leaves no error behind for tests that run later on this thread.
    SetSearchErrorCode(0);
}

// This thread holds error 4 at offset 2 while a second thread starts from 0 and raises its own
// error 8. If the state were shared, either the first check in the thread or the last two here
// would fail.
TEST(SearchStringTest, ErrorsArePerThread)
{
    SetSearchErrorCode(0);
    SearchString bad("(a");
    ASSERT_EQ(4, GetSearchErrorCode());
    std::thread other([] {
        EXPECT_EQ(0, GetSearchErrorCode());
        SearchString s("a |");
        EXPECT_EQ(8, GetSearchErrorCode());
    });
    // The join must come before the final checks, so that the other thread's error has been raised
    // by then, and before the thread object is destroyed, since destroying a joinable thread ends
    // the program.
    other.join();
    EXPECT_EQ(4, GetSearchErrorCode());
    EXPECT_EQ(2, GetSearchErrorPosition());
}

struct MatchCase {
    const char* expression;
    const char* line;
    bool match;
};

TEST(SearchStringTest, Matching)
{
    // Rows such as "cat dog" against "a dog" are true under OR and false under AND, so the
    // operator is set here and not taken as found.
    ImplicitOperator implicitOr(kSearchOr);
    // The rows fix the precedence: NOT binds tightest, then AND, then OR and the comma. "a | b &
    // c" therefore reads as a | (b & c): line "a" matches and line "b" does not. Quotes keep
    // blanks exactly, but a star inside them still works as a wildcard. An expression without
    // operands matches nothing, while "*" matches even an empty line.
    const MatchCase cases[] = {
        {"", "anything", false},
        {"   ", "anything", false},
        {"*", "anything", true},
        {"*", "", true},
        {"?", "", false},
        {"?", "x", true},
        {"jpg", "HOLIDAY.JPG", true},
        {"JpG", "holiday.jpg", true},
        {"png", "holiday.jpg", false},
        {"\"a b\"", "xa bx", true},
        {"\"a b\"", "a  b", false},
        {"\"\"", "", true},
        {"\"\"", "whatever", true},
        {"cat dog", "a dog", true},
        {"cat dog", "a bird", false},
        {"cat & dog", "cat", false},
        {"cat & dog", "dog and cat", true},
        {"cat AND dog", "hotdog cat", true},
        {"cat | dog", "dog", true},
        {"!cat", "dog", true},
        {"!cat", "cat", false},
        {"NOT cat", "Cat", false},
        {"a | b & c", "a", true},
        {"a | b & c", "b", false},
        {"(a | b) & c", "a", false},
        {"(a | b) & c", "b c", true},
        {"a , b & c", "a", true},
        {"a , b & c", "b", false},
        {"!a & b", "b", true},
        {"!(a | b)", "c", true},
        {"!(a | b)", "b", false},
        {"!!a", "a", true},
        {"h*y", "oh happy day", true},
        {"h*y", "oh hat", false},
        {"H?T", "a hat", true},
        {"\"a*b\"", "xxAzzBxx", true},
        {"jpg & !*sample*", "pic.jpg", true},
        {"jpg & !*sample*", "pic-SAMPLE.jpg", false},
        // A missing operand is false and ends the evaluation.
        {"a |", "a", true},
        {"a &", "a", false},
        {"\"abc", "xabcx", true},
        // Operands side by side get the implicit operator.
        {"(a) b", "b", true},
        {"a (b)", "b", true},
        {"a !b", "c", true},
        {"(a,b) & c", "b c", true},
        {"(a,b) & c", "b", false},
    };
    for (const MatchCase& c : cases) {
        SearchString s(c.expression);
        EXPECT_EQ(c.match, s.Match(c.line)) << c.expression << " / " << c.line;
        // The same line goes through a prepared SearchText as well; both ways must agree on each
        // row.
        SearchText t(c.line);
        EXPECT_EQ(c.match, s.MatchText(t)) << c.expression << " / " << c.line;
    }
    SearchString none;
    EXPECT_FALSE(none.Match(""));
    EXPECT_STREQ("", none.GetText());
    SearchString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    SearchString copy(SearchString("cat dog"));
    EXPECT_STREQ("cat dog", copy.GetText());
    EXPECT_TRUE(copy.Match("dog"));
}

TEST(SearchStringTest, DeepNestingIsHarmless)
{
    // 100000 is even, so if the negations were all carried out they would cancel and "a" would
    // match. The expected false shows that nesting this deep is given up, not evaluated, whatever
    // the stack could bear.
    for (const char* open : {"(", "!", "NOT "}) {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += open;
        text += "a";
        SearchString s(text.c_str());
        EXPECT_FALSE(s.Match("a")) << open;
    }
    // Within the limit nesting works as written.
    std::string text(150, '(');
    text += "a" + std::string(150, ')');
    EXPECT_TRUE(SearchString(text.c_str()).Match("a"));
    EXPECT_TRUE(SearchString("!!!!a").Match("a"));
}

TEST(SearchStringTest, ImplicitAnd)
{
    // Compiled before the guard below, so it takes the operator in force at the start of the test.
    // The last check on it needs that to be OR.
    SearchString orOp("cat dog");
    ImplicitOperator implicitAnd(kSearchAnd);
    SearchString andOp("cat dog");
    EXPECT_FALSE(andOp.Match("a dog"));
    EXPECT_TRUE(andOp.Match("dog cat"));
    // Compiled earlier: keeps the operator it was built with.
    EXPECT_TRUE(orOp.Match("a dog"));
    // Quoted phrases side by side are joined by the same implicit operator, and their order in the
    // line does not matter.
    SearchString phrases("\"big cat\" \"small dog\"");
    EXPECT_FALSE(phrases.Match("big cat"));
    EXPECT_TRUE(phrases.Match("small dog, big cat"));
}

TEST(SearchStringTest, LineBreaksAndCapacity)
{
    // A plain word is searched up to the line break and misses "second", while a pattern with a
    // wildcard sees the text behind the break too.
    SearchString word("second");
    SearchString pattern("sec*nd");
    const char* line = "first\r\nsecond";
    EXPECT_FALSE(word.Match(line));
    EXPECT_TRUE(pattern.Match(line));
    // Words look at the first 1025 characters; patterns at the whole line.
    std::string longLine(1025, 'x');
    longLine += "needle";
    EXPECT_FALSE(SearchString("needle").Match(longLine.c_str()));
    EXPECT_TRUE(SearchString("need?e").Match(longLine.c_str()));
    // 1019 + 6 = 1025, so the word's last letter is the last character looked at. In the line
    // above it began at offset 1025, one too far.
    longLine = std::string(1019, 'x') + "needle";
    EXPECT_TRUE(SearchString("needle").Match(longLine.c_str()));
}

TEST(SearchTextTest, Appending)
{
    SearchText t;
    EXPECT_EQ(1026, t.GetCapacity());
    // AppendChar returns true when the character ends the line, as LF and NUL do. CR returns false
    // but is not stored, so the length is 2 after five calls.
    EXPECT_FALSE(t.AppendChar('a'));
    EXPECT_FALSE(t.AppendChar('\r'));
    EXPECT_FALSE(t.AppendChar('B'));
    EXPECT_TRUE(t.AppendChar('\n'));
    EXPECT_TRUE(t.AppendChar('\0'));
    EXPECT_EQ(2, t.GetLength());
    EXPECT_STREQ("aB", t.GetRawText());
    // Entry i is the sum of the first i characters folded to upper case, here 65 + 66 = 131.
    EXPECT_EQ(uint32_t('A' + 'B'), t.GetSums()[2]);
    t.Append("c*d");
    EXPECT_TRUE(SearchString("ABC").MatchText(t));
    EXPECT_TRUE(SearchString("b?\"*\"d").MatchText(t));
    // Reserving drops the earlier text: what follows reads "abc", not "aBc". The capacity of 3
    // then cuts "abcdef" without an error.
    ASSERT_TRUE(t.Reserve(3));
    t.Append("abcdef");
    EXPECT_EQ(3, t.GetLength());
    EXPECT_STREQ("abc", t.GetRawText());
    // With the capacity still 3, Set keeps two characters where Append kept three. The LF at
    // offset 3 plays no part in that.
    t.Set("xyz\nq");
    EXPECT_EQ(2, t.GetLength());
    t.Reset();
    EXPECT_EQ(0, t.GetLength());
    EXPECT_STREQ("", t.GetRawText());
    EXPECT_EQ(uint32_t('A' + 'B' + '1'), FoldedSum("aB1\r\nzz"));
}

// Returns the offset of the first occurrence or -1. The casts matter because tolower is undefined
// for negative values, which bytes above 127 become where char is signed.
int NaiveFind(const std::string& text, const std::string& word)
{
    if (word.size() > text.size())
        return -1;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && tolower(static_cast<unsigned char>(text[i + k])) ==
                                      tolower(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == word.size())
            return static_cast<int>(i);
    }
    return -1;
}

// Lines long enough for the block search (16 starting places at a time), with words cut
// from the line itself in flipped case, so hits fall in every position of a block and at
// the very end of the line.
TEST(SearchTextTest, BlockSearchAgreesWithNaiveSearch)
{
    std::mt19937 rng(11);
    // The characters next to A-Z and a-z in ASCII are here because pairs such as "@" and "`"
    // differ by 0x20 just as "A" and "a" do. Folding that merely sets that bit would take them for
    // equal.
    const char alphabet[] = "abzAZ@[`{ \xe1\xc1\x80";
    for (int round = 0; round < 20000; ++round) {
        std::string text, word;
        int n = static_cast<int>(rng() % 120);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % (sizeof(alphabet) - 1)];
        int m = 1 + static_cast<int>(rng() % 24);
        // About half the words are cut from the line when it is long enough; the length test also
        // keeps the modulus at 1 or more. The other words are random and mostly absent.
        if (n >= m && rng() % 2) {
            word = text.substr(rng() % static_cast<unsigned>(n - m + 1), static_cast<size_t>(m));
            for (char& c : word)
                if (rng() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                    c = static_cast<char>(c ^ 0x20);
        } else {
            for (int i = 0; i < m; ++i)
                word += alphabet[rng() % (sizeof(alphabet) - 1)];
        }
        // A quoted phrase keeps the blanks; quotes inside cannot be searched for.
        std::string quoted = "\"" + word + "\"";
        SearchExpression e;
        e.Compile(quoted.c_str());
        const SearchNode* node = e.GetNodes();
        ASSERT_NE(nullptr, node);
        // Phrases that compile to another kind of node are skipped, because FindWordInText is
        // being compared for word nodes.
        if (node->kind != kSearchWord)
            continue;
        SearchText t(text.c_str());
        ASSERT_EQ(NaiveFind(text, word), FindWordInText(t, *node)) << text << " / " << word;
    }
}

// Appending a block gives the very text, length and sums that appending its bytes one by
// one gives: NUL ends it, CR and LF are dropped, nothing goes past the capacity.
TEST(SearchTextTest, BlockAppendAgreesWithByteAppend)
{
    std::mt19937 rng(5);
    const char alphabet[] = "aZ \r\n\xe9x";
    for (int round = 0; round < 3000; ++round) {
        std::string first, second;
        int n1 = static_cast<int>(rng() % 70), n2 = static_cast<int>(rng() % 70);
        for (int i = 0; i < n1; ++i)
            first += alphabet[rng() % (sizeof(alphabet) - 1)];
        for (int i = 0; i < n2; ++i)
            second += rng() % 50 == 0 ? '\0' : alphabet[rng() % (sizeof(alphabet) - 1)];
        // A third of the rounds use a capacity from 0 to 59, often shorter than the two pieces
        // together, so the cut at the end is exercised as well.
        int capacity = rng() % 3 == 0 ? static_cast<int>(rng() % 60) : SearchText::kDefaultCapacity;
        SearchText bytes, blocks;
        ASSERT_TRUE(bytes.Reserve(capacity));
        ASSERT_TRUE(blocks.Reserve(capacity));
        if (rng() % 2) {
            // Continuing a line prepared in place.
            bytes.Set(first.c_str());
            blocks.Set(first.c_str());
        } else {
            for (char c : first)
                bytes.AppendChar(c);
            blocks.Append(first.data(), first.size());
        }
        // The loop has to stop at NUL by itself: AppendChar reports the end but accepts more
        // characters afterwards.
        for (char c : second)
            if (c != '\0')
                bytes.AppendChar(c);
            else
                break;
        blocks.Append(second.data(), second.size());
        ASSERT_EQ(bytes.GetLength(), blocks.GetLength()) << round;
        ASSERT_EQ(std::string(bytes.GetRawText(), static_cast<size_t>(bytes.GetLength())),
                  std::string(blocks.GetRawText(), static_cast<size_t>(blocks.GetLength())));
        // The bound is inclusive because there is one more sum than there are characters.
        for (int i = 0; i <= bytes.GetLength(); ++i)
            ASSERT_EQ(bytes.GetSums()[i], blocks.GetSums()[i]) << round << " at " << i;
    }
}

// Folded sums must never hide an occurrence, and equal sums must not fake one.
TEST(SearchTextTest, FoldedSumSearchAgreesWithNaiveSearch)
{
    std::mt19937 rng(7);
    // Letters whose folded values collide in sums ("AD" and "BC") and bytes above 127.
    const char alphabet[] = "abcdABCD \xe1\xc1";
    for (int round = 0; round < 20000; ++round) {
        std::string text, word;
        int n = static_cast<int>(rng() % 24), m = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % (sizeof(alphabet) - 1)];
        for (int i = 0; i < m; ++i)
            word += alphabet[rng() % (sizeof(alphabet) - 1)];
        // A blank would split the word into two operands, and the first node would no longer stand
        // for the whole word.
        if (word.find(' ') != std::string::npos)
            continue;
        SearchString s(word.c_str());
        SearchText t(text.c_str());
        const SearchNode* node = nullptr;
        SearchExpression e;
        e.Compile(word.c_str());
        node = e.GetNodes();
        ASSERT_NE(nullptr, node);
        ASSERT_EQ(kSearchWord, node->kind);
        ASSERT_EQ(NaiveFind(text, word), FindWordInText(t, *node)) << text << " / " << word;
        ASSERT_EQ(NaiveFind(text, word) >= 0, s.MatchText(t));
    }
}

// Matches the whole text, not a part of it. A star either stands for nothing or swallows one
// character and tries again. It is tested before the end of the text, otherwise "***" could not
// match an empty text.
bool NaiveWildcard(const char* t, const char* p)
{
    if (*p == '\0')
        return *t == '\0';
    if (*p == '*')
        return NaiveWildcard(t, p + 1) || (*t != '\0' && NaiveWildcard(t + 1, p));
    if (*t == '\0')
        return false;
    if (*p == '?' || tolower(static_cast<unsigned char>(*p)) == tolower(static_cast<unsigned char>(*t)))
        return NaiveWildcard(t + 1, p + 1);
    return false;
}

TEST(WildcardMatchTest, AgreesWithStraightforwardMatcher)
{
    std::mt19937 rng(11);
    const char textChars[] = "abAB";
    const char patternChars[] = "aAb**??";
    for (int round = 0; round < 100000; ++round) {
        std::string text, pattern;
        // At most 11 characters of text and 8 of pattern keep the recursive matcher quick over
        // 100000 rounds.
        int n = static_cast<int>(rng() % 12), m = static_cast<int>(rng() % 9);
        for (int i = 0; i < n; ++i)
            text += textChars[rng() % (sizeof(textChars) - 1)];
        for (int i = 0; i < m; ++i)
            pattern += patternChars[rng() % (sizeof(patternChars) - 1)];
        ASSERT_EQ(NaiveWildcard(text.c_str(), pattern.c_str()), WildcardMatch(text.c_str(), pattern.c_str()))
            << "text '" << text << "' pattern '" << pattern << "'";
    }
    EXPECT_TRUE(WildcardMatch("", ""));
    EXPECT_TRUE(WildcardMatch("", "***"));
    EXPECT_FALSE(WildcardMatch("", "?"));
    EXPECT_FALSE(WildcardMatch(nullptr, "*"));
}

// Many stars against a long text that almost matches: the naive matcher would take
// exponential time; this one must answer at once (the test would hang otherwise).
TEST(WildcardMatchTest, ManyStarsStayFast)
{
    std::string text(20000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(WildcardMatch(text.c_str(), pattern.c_str()));
    text += 'b';
    EXPECT_TRUE(WildcardMatch(text.c_str(), pattern.c_str()));
}

} // namespace
