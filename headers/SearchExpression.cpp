/*
 * Turns a search text into a linked list of tokens and tests prepared lines against that list.
 * Compile copies the text and hands it to ParseExpression, which appends a node per token, with an
 * implicit operator between adjacent operands, and records an error in the calling thread's
 * t_error. Evaluate walks the same list with an Evaluator, so precedence is worked out at match
 * time and not while parsing. Words go to FindWordInText, wildcard patterns to MatchPattern. A
 * successful parse leaves t_error as it was, so a caller that wants to know about errors must set
 * the code to 0 first.
 */
#include "headers/SearchExpression.h"

#include <cstring>

#include <emmintrin.h>

#include "foundation/AsciiCase.h"
#include "headers/SearchText.h"
#include "headers/WildcardMatch.h"

// A compile stores the operator as an ordinary node, so a change here affects later compiles only.
std::atomic<SearchNodeKind> g_ImplicitOperator{kSearchOr};

namespace {

struct ParseError {
    int code = 0;
    int position = 0;
};

// A dialog on the GUI thread and a decoder's filter on the worker thread compile at the
// same time; each must read back its own error.
thread_local ParseError t_error;

// Indexed by error code. The codes are plain numbers in MissingAfter and ParseExpression, so the
// order here must match them.
const char* const kErrorTexts[] = {
    "",
    "Missing quotation mark",
    "Invalid character in string",
    "Closing ')' found without an opening '('",
    "Opening '(' found without a closing ')'",
    "Missing text before AND",
    "Missing text before OR",
    "Missing text after AND",
    "Missing text after OR",
    "Missing text after NOT",
    "Missing text after opening '('",
    "Missing text before comma",
    "Missing text after comma",
};

enum PrevKind { kPrevNone, kPrevOpen, kPrevClose, kPrevAnd, kPrevOr, kPrevComma, kPrevNot, kPrevWord };

PrevKind PrevOf(SearchNodeKind k)
{
    switch (k) {
    case kSearchOpen: return kPrevOpen;
    case kSearchClose: return kPrevClose;
    case kSearchAnd: return kPrevAnd;
    case kSearchOr: return kPrevOr;
    case kSearchComma: return kPrevComma;
    case kSearchNot: return kPrevNot;
    default: return kPrevWord;
    }
}

// The "missing text after" error for an operator that ends a group or the text.
int MissingAfter(PrevKind prev)
{
    switch (prev) {
    case kPrevAnd: return 7;
    case kPrevOr: return 8;
    case kPrevNot: return 9;
    case kPrevOpen: return 10;
    case kPrevComma: return 12;
    default: return 0;
    }
}

bool IsSkippedSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool EndsWord(unsigned char c)
{
    // The NUL is in the set so that the word scan stops at the end of the text; "*" and "?" are
    // not, so they stay part of the word.
    return c == '\0' || c == ' ' || c == '!' || c == '(' || c == ')' || c == '&' || c == '|' ||
           c == '"' || c == ',';
}

// Recursive descent over the token list. A missing operand counts as false and stops the
// walk (`stopped`); `need` false only skips tokens (the result is known already).
class Evaluator {
public:
    explicit Evaluator(const SearchText& text) : m_text(text) {}

    // One run per Evaluator, since m_stopped and m_depth are not reset here. A ")" without a "("
    // ends the walk.
    bool Run(const SearchNode* nodes)
    {
        m_node = nodes;
        return Commas(true);
    }

private:
    // Each level calls the next tighter one and leaves m_node on the first token it does not
    // consume. With `need` false the returned value means nothing and the caller drops it.
    bool Commas(bool need)
    {
        bool any = Ors(need);
        while (!m_stopped && m_node != nullptr && m_node->kind == kSearchComma) {
            m_node = m_node->next;
            // The call stands left of || so that it runs even when `any` is true: it must move
            // m_node past the operand. For "a, b" with a found, b is skipped unsearched and the
            // result stays true.
            any = Ors(need && !any) || any;
        }
        return any;
    }

    bool Ors(bool need)
    {
        bool any = Ands(need);
        while (!m_stopped && m_node != nullptr && m_node->kind == kSearchOr) {
            m_node = m_node->next;
            any = Ands(need && !any) || any;
        }
        return any;
    }

    bool Ands(bool need)
    {
        bool all = Not(need);
        while (!m_stopped && m_node != nullptr && m_node->kind == kSearchAnd) {
            m_node = m_node->next;
            // The call comes first here too. For "a & b | c" with a not in the text, b is skipped
            // and Ors goes on at "|".
            all = Not(need && all) && all;
        }
        return all;
    }

    bool Not(bool need)
    {
        if (m_node != nullptr && m_node->kind == kSearchNot) {
            if (!Enter())
                return false;
            m_node = m_node->next;
            bool v = Not(need);
            --m_depth;
            // After a stop the result is forced to false; negating it would turn a missing operand
            // into a match.
            return m_stopped ? false : !v;
        }
        return Operand(need);
    }

    // Each "(" and NOT nests one level deeper in this walk. Expressions come from files
    // others may write (group lists, rule files); a line of thousands of "(" must give a
    // wrong-but-harmless answer rather than run the stack out.
    bool Enter()
    {
        // 200 levels can be entered; the 201st stops the walk.
        if (m_depth >= kMaxDepth) {
            m_stopped = true;
            return false;
        }
        ++m_depth;
        return true;
    }

    bool Operand(bool need)
    {
        const SearchNode* n = m_node;
        if (n == nullptr) {
            m_stopped = true;
            return false;
        }
        switch (n->kind) {
        case kSearchWord:
            m_node = n->next;
            return need && FindWordInText(m_text, *n) >= 0;
        case kSearchPattern:
            m_node = n->next;
            return need && MatchPattern(*n, m_text);
        case kSearchOpen: {
            if (!Enter())
                return false;
            m_node = n->next;
            bool v = Commas(need);
            --m_depth;
            // A missing ")" is tolerated: "(a" has the value of a.
            if (!m_stopped && m_node != nullptr && m_node->kind == kSearchClose)
                m_node = m_node->next;
            return v;
        }
        // An operator or ")" stands where an operand belongs, as in "()" or "a & & b".
        default:
            m_stopped = true;
            return false;
        }
    }

    static const int kMaxDepth = 200;
    const SearchText& m_text;
    const SearchNode* m_node = nullptr;
    bool m_stopped = false;
    int m_depth = 0;
};

} // namespace

// Leaves `next` alone: Clear frees the list in a loop, so a long list does not nest destructor
// calls.
SearchNode::~SearchNode()
{
    delete[] text;
    delete[] anywhere;
}

SearchExpression::~SearchExpression()
{
    Clear();
}

void SearchExpression::Clear()
{
    SearchNode* n = m_nodes;
    while (n != nullptr) {
        SearchNode* next = n->next;
        delete n;
        n = next;
    }
    m_nodes = m_tail = nullptr;
    delete[] m_text;
    m_text = nullptr;
}

void SearchExpression::Compile(const char* text)
{
    // Frees the old copy first, so `text` must not be this object's own GetText().
    Clear();
    if (text == nullptr)
        return;
    size_t n = strlen(text);
    m_text = new char[n + 1];
    memcpy(m_text, text, n + 1);
    ParseExpression(m_text);
}

// Adds a node at the tail; a null text marks an operator. Text holding "*" or "?" becomes a
// pattern, quoted or not.
void SearchExpression::Append(SearchNodeKind kind, const char* text, int length)
{
    SearchNode* node = new SearchNode;
    node->kind = kind;
    if (text != nullptr) {
        node->text = new char[static_cast<size_t>(length) + 1];
        memcpy(node->text, text, static_cast<size_t>(length));
        node->text[length] = '\0';
        node->length = length;
        node->foldedSum = FoldedSum(node->text);
        if (memchr(node->text, '*', static_cast<size_t>(length)) != nullptr ||
            memchr(node->text, '?', static_cast<size_t>(length)) != nullptr) {
            node->kind = kSearchPattern;
            // Two stars and the NUL make length + 3: "a?c" becomes "*a?c*" in 6 bytes.
            node->anywhere = new char[static_cast<size_t>(length) + 3];
            node->anywhere[0] = '*';
            memcpy(node->anywhere + 1, text, static_cast<size_t>(length));
            node->anywhere[length + 1] = '*';
            node->anywhere[length + 2] = '\0';
        }
    }
    if (m_tail != nullptr)
        m_tail->next = node;
    else
        m_nodes = node;
    m_tail = node;
}

// Parses in one pass and finds missing operands from the previous token's kind alone. After fail()
// the current token is still appended, then the loop condition ends the parse. m_text is not
// changed.
void SearchExpression::ParseExpression(const char* text)
{
    if (text == nullptr)
        return;
    // Carries on from the last node, so appending "b" to "a" also inserts the implicit operator.
    // Parentheses are counted per call.
    PrevKind prev = m_tail != nullptr ? PrevOf(m_tail->kind) : kPrevNone;
    int depth = 0;
    bool failed = false;
    auto fail = [&](int code, size_t offset) {
        t_error.code = code;
        t_error.position = static_cast<int>(offset);
        failed = true;
    };
    // Two operands side by side get the implicit operator: words and phrases as always,
    // and also ")" or a word before "(", NOT, a word or a phrase.
    auto joinOperand = [&]() {
        // Must run before the operand is appended and prev changes. After "(" or an operator
        // nothing is inserted.
        if (prev == kPrevWord || prev == kPrevClose)
            Append(g_ImplicitOperator.load(std::memory_order_relaxed), nullptr, 0);
    };
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (s[i] != '\0' && !failed) {
        unsigned char c = s[i];
        if (IsSkippedSpace(c)) {
            ++i;
            continue;
        }
        if (c == '(') {
            joinOperand();
            Append(kSearchOpen, nullptr, 0);
            prev = kPrevOpen;
            ++depth;
            ++i;
        } else if (c == ')') {
            int code = MissingAfter(prev);
            if (code != 0)
                fail(code, i);
            Append(kSearchClose, nullptr, 0);
            prev = kPrevClose;
            ++i;
            // i is already past the ")", so the reported position is the one behind it.
            if (--depth < 0)
                fail(3, i);
        } else if (c == '&' || c == '|' || c == ',') {
            if (prev != kPrevClose && prev != kPrevWord)
                fail(c == '&' ? 5 : c == '|' ? 6 : 11, i);
            Append(c == '&' ? kSearchAnd : c == '|' ? kSearchOr : kSearchComma, nullptr, 0);
            prev = c == '&' ? kPrevAnd : c == '|' ? kPrevOr : kPrevComma;
            ++i;
        } else if (c == '!') {
            joinOperand();
            Append(kSearchNot, nullptr, 0);
            prev = kPrevNot;
            ++i;
        } else if (c == '"') {
            size_t start = i + 1;
            size_t end = start;
            while (s[end] != '\0' && s[end] != '"')
                ++end;
            if (s[end] == '"') {
                i = end + 1;
            } else {
                fail(1, end);
                i = end;
            }
            joinOperand();
            // Phrases are not compared with the keywords, so a quoted "and" is searched for. Empty
            // quotes give a word of length 0, which matches every text.
            Append(kSearchWord, text + start, static_cast<int>(end - start));
            prev = kPrevWord;
        } else if (c > 32) {
            // The branches above took every character that ends a word, so the scan advances at
            // least one byte.
            size_t end = i;
            while (!EndsWord(s[end]))
                ++end;
            int n = static_cast<int>(end - i);
            const char* w = text + i;
            if (EqualNoCase(w, static_cast<size_t>(n), "AND") || EqualNoCase(w, static_cast<size_t>(n), "OR")) {
                bool isAnd = n == 3;
                if (prev != kPrevClose && prev != kPrevWord)
                    fail(isAnd ? 5 : 6, end);
                Append(isAnd ? kSearchAnd : kSearchOr, nullptr, 0);
                prev = isAnd ? kPrevAnd : kPrevOr;
            } else if (EqualNoCase(w, static_cast<size_t>(n), "NOT")) {
                joinOperand();
                Append(kSearchNot, nullptr, 0);
                prev = kPrevNot;
            } else {
                joinOperand();
                Append(kSearchWord, w, n);
                prev = kPrevWord;
            }
            i = end;
        } else {
            fail(2, i);
            ++i;
        }
    }
    if (!failed) {
        // An open group is reported before a missing operand: "(a &" gives 4, not 7.
        if (depth >= 1)
            fail(4, i);
        else if (int code = MissingAfter(prev))
            fail(code, i);
    }
}

bool SearchExpression::Evaluate(const SearchText& text) const
{
    if (m_nodes == nullptr)
        return false;
    Evaluator e(text);
    return e.Run(m_nodes);
}

namespace {

// The 16 bytes with "A" to "Z" made "a" to "z".
inline __m128i FoldSixteen(__m128i v)
{
    // Bytes shifted so that "A".."Z" become the 26 lowest signed values.
    __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'A')));
    // SSE2 compares bytes as signed. Adding 63 takes "A" (65) to -128 and "Z" (90) to -103, both
    // below -102; "[" lands on -102 and stays out.
    __m128i upper = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26)));
    return _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}

// Whether the m bytes at text are the word, folded on both sides.
inline bool SameFolded(const unsigned char* text, const unsigned char* w, int m)
{
    for (int k = 0; k < m; ++k)
        if (AsciiLower(text[k]) != AsciiLower(w[k]))
            return false;
    return true;
}

} // namespace

int FindWordInText(const SearchText& text, const SearchNode& word)
{
    const int n = text.GetLength();
    const int m = word.length;
    if (m > n)
        return -1;
    if (m <= 0)
        return 0;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(text.GetRawText());
    const unsigned char* w = reinterpret_cast<const unsigned char*>(word.text);
    // Sixteen starting places at a time: those whose first and last bytes are the word's
    // (folded) are checked in full, in order, so the first occurrence is the one found.
    // Only the text's own n bytes are read.
    const __m128i first = _mm_set1_epi8(static_cast<char>(AsciiLower(w[0])));
    const __m128i last = _mm_set1_epi8(static_cast<char>(AsciiLower(w[m - 1])));
    int i = 0;
    // Both loads must stay inside the text; the second reads up to raw[i + m + 14]. With n = 20
    // and m = 3, one block covers starts 0 to 15 and the loop below tests 16 and 17.
    for (; i + m - 1 + 16 <= n; i += 16) {
        __m128i a = FoldSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)));
        __m128i b = FoldSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i + m - 1)));
        unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (bits != 0) {
            int at = i + __builtin_ctz(bits);
            // The first and last bytes are known to match, so only the m - 2 between them are
            // compared.
            if (SameFolded(raw + at + 1, w + 1, m - 2 > 0 ? m - 2 : 0))
                return at;
            bits &= bits - 1;
        }
    }
    for (; i <= n - m; ++i) {
        if (SameFolded(raw + i, w, m))
            return i;
    }
    return -1;
}

bool MatchPattern(const SearchNode& pattern, const SearchText& text)
{
    if (pattern.text == nullptr)
        return false;
    if (pattern.length == 1 && pattern.text[0] == '*')
        return true;
    // `anywhere` lets "a?c" match in the middle of a line. Append sets it for pattern nodes only.
    return WildcardMatch(text.GetRawText(), pattern.anywhere);
}

int GetSearchErrorCode() { return t_error.code; }
void SetSearchErrorCode(int code) { t_error.code = code; }
int GetSearchErrorPosition() { return t_error.position; }
void SetSearchErrorPosition(int position) { t_error.position = position; }

const char* GetSearchErrorText()
{
    int code = t_error.code;
    // SetSearchErrorCode takes any number, so the range is checked before indexing.
    if (code < 1 || code > 12)
        return "";
    return kErrorTexts[code];
}
