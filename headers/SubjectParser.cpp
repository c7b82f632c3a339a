#include "headers/SubjectParser.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define PW_SUBJECT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PW_SUBJECT_ASAN 1
#endif
#endif
// Searches for a subject's end read 16 bytes at a time from 16-byte boundaries, past the
// NUL but never past the aligned block that holds it, so never onto another page. The
// address sanitizer cannot know that and would call it an overflow: its builds take the
// byte loops, which give the same results.
#if defined(__SSE2__) && !defined(PW_SUBJECT_ASAN)
#include <emmintrin.h>
#define PW_SUBJECT_SSE2 1
#endif

#include "foundation/AsciiCase.h"
#include "foundation/CRC.h"
#include "foundation/Paths.h"

namespace {

const size_t kMaxName = 260;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsBlankOrTab(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// May stand in a file name at all (blanks and bytes of 128 and up included).
constexpr bool NameCharRule(unsigned char c)
{
    if (c < 32)
        return false;
    switch (c) {
    case '/': case '\\': case ':': case '<': case '>': case '|': case '"': case '*': case '?':
        return false;
    default:
        return true;
    }
}

// Printable ASCII that needs no quoting and is no bracket of any kind.
constexpr bool StrictNameCharRule(unsigned char c)
{
    if (c < 33 || c > 127)
        return false;
    switch (c) {
    case '/': case '\\': case ':': case '<': case '>': case '[': case ']': case '{': case '}':
    case '(': case ')': case '|': case '"': case '*': case '?':
        return false;
    default:
        return true;
    }
}

// The rules above and the bytes where a subject's hashing stops to look (its ends NUL,
// TAB, CR, LF and the brackets a part counter opens with), one table lookup each: every
// subject byte passes through several of them.
enum : unsigned char { kClassName = 1, kClassStrict = 2, kClassStop = 4 };
struct ByteClasses {
    unsigned char of[256];
};
constexpr ByteClasses MakeByteClasses()
{
    ByteClasses t{};
    for (int i = 0; i < 256; ++i) {
        const unsigned char c = static_cast<unsigned char>(i);
        t.of[i] = static_cast<unsigned char>((NameCharRule(c) ? kClassName : 0) |
                                             (StrictNameCharRule(c) ? kClassStrict : 0));
    }
    for (unsigned char c : {'\0', '\t', '\r', '\n', '(', '['})
        t.of[c] |= kClassStop;
    return t;
}
constexpr ByteClasses kByteClasses = MakeByteClasses();

inline bool IsNameChar(unsigned char c) { return (kByteClasses.of[c] & kClassName) != 0; }
inline bool IsStrictNameChar(unsigned char c) { return (kByteClasses.of[c] & kClassStrict) != 0; }
inline bool IsSubjectStop(unsigned char c) { return (kByteClasses.of[c] & kClassStop) != 0; }

// The searches are short and run several times per subject: inlined, each call site keeps its
// byte in a register and its branches to itself.
#define PW_SEARCH_INLINE inline __attribute__((always_inline))

#ifdef PW_SUBJECT_SSE2
inline unsigned MaskOf(__m128i block, char c)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
inline __m128i LoadAligned(const unsigned char* p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned StopMask(__m128i b)
{
    return MaskOf(b, '\0') | MaskOf(b, '\t') | MaskOf(b, '\r') | MaskOf(b, '\n') | MaskOf(b, '(') | MaskOf(b, '[');
}
inline const unsigned char* AlignDown(const unsigned char* p)
{
    return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(15));
}
#endif

// The first stop byte at or after p (there is always one: the NUL).
PW_SEARCH_INLINE const unsigned char* FindSubjectStop(const unsigned char* p)
{
#ifdef PW_SUBJECT_SSE2
    const unsigned char* block = AlignDown(p);
    unsigned mask = StopMask(LoadAligned(block)) >> (p - block);
    if (mask != 0)
        return p + __builtin_ctz(mask);
    for (;;) {
        block += 16;
        mask = StopMask(LoadAligned(block));
        if (mask != 0)
            return block + __builtin_ctz(mask);
    }
#else
    while (!IsSubjectStop(*p))
        ++p;
    return p;
#endif
}

// strlen.
PW_SEARCH_INLINE size_t Length(const unsigned char* s)
{
#ifdef PW_SUBJECT_SSE2
    const unsigned char* block = AlignDown(s);
    unsigned mask = MaskOf(LoadAligned(block), '\0') >> (s - block);
    if (mask != 0)
        return static_cast<size_t>(__builtin_ctz(mask));
    for (;;) {
        block += 16;
        mask = MaskOf(LoadAligned(block), '\0');
        if (mask != 0)
            return static_cast<size_t>(block + __builtin_ctz(mask) - s);
    }
#else
    return strlen(reinterpret_cast<const char*>(s));
#endif
}

// The first c among the n bytes at s; null when there is none. An aligned block that holds
// one readable byte lies on a readable page, so it may be read whole.
PW_SEARCH_INLINE const unsigned char* FirstOf(const unsigned char* s, size_t n, char c)
{
#ifdef PW_SUBJECT_SSE2
    if (n == 0)
        return nullptr;
    const unsigned char* const end = s + n;
    const unsigned char* block = AlignDown(s);
    unsigned mask = MaskOf(LoadAligned(block), c) & (0xFFFFu << (s - block));
    for (;;) {
        const size_t left = static_cast<size_t>(end - block);
        if (left <= 16) {
            mask &= (1u << left) - 1;
            return mask != 0 ? block + __builtin_ctz(mask) : nullptr;
        }
        if (mask != 0)
            return block + __builtin_ctz(mask);
        block += 16;
        mask = MaskOf(LoadAligned(block), c);
    }
#else
    return static_cast<const unsigned char*>(memchr(s, c, n));
#endif
}

// The index of the last c among the n bytes at s; n when there is none.
PW_SEARCH_INLINE size_t LastOf(const unsigned char* s, size_t n, char c)
{
#ifdef PW_SUBJECT_SSE2
    if (n == 0)
        return n;
    const unsigned char* block = AlignDown(s + n - 1);
    unsigned mask = MaskOf(LoadAligned(block), c) & ((1u << (s + n - block)) - 1);
    for (;;) {
        if (block <= s) {
            mask &= 0xFFFFu << (s - block);
            return mask != 0 ? static_cast<size_t>(block + (31 - __builtin_clz(mask)) - s) : n;
        }
        if (mask != 0)
            return static_cast<size_t>(block + (31 - __builtin_clz(mask)) - s);
        block -= 16;
        mask = MaskOf(LoadAligned(block), c);
    }
#else
    for (size_t end = n; end > 0;)
        if (s[--end] == static_cast<unsigned char>(c))
            return end;
    return n;
#endif
}

bool IsBracketOrBlank(unsigned char c)
{
    return c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')' || c == ' ';
}

// Reads decimal digits (wrapping at 32 bits, as counters never come near that).
uint32_t ReadU32(const unsigned char*& p)
{
    uint32_t v = 0;
    while (IsDigit(*p))
        v = v * 10 + (*p++ - '0');
    return v;
}

bool IsSizeUnitAt(const unsigned char* p)
{
    while (IsWhite(*p))
        ++p;
    return StartsWithNoCase(p, "kb") || StartsWithNoCase(p, "mb") || StartsWithNoCase(p, "bytes");
}

// Length of the extension after the dot at d; 0 when there is none or it is a size.
size_t ExtensionLength(const unsigned char* s, size_t d)
{
    const unsigned char* p = s + d + 1;
    if (*p == '.')
        return 0;
    size_t n = 0;
    while (IsStrictNameChar(p[n]) && p[n] != ',' && !(p[n] == '.' && p[n + 1] == '.'))
        ++n;
    if (n != 0 && IsDigit(p[0])) {
        if (IsSizeUnitAt(p + n))
            return 0;
        size_t k = 0;
        while (IsDigit(p[k]))
            ++k;
        if (IsSizeUnitAt(p + k))
            return 0;
    }
    return n;
}

// From `from` towards the dot: a ")" met before any "(" moves the start past it.
size_t PassClosingParen(const unsigned char* s, size_t from, size_t d)
{
    for (size_t k = from; k < d; ++k) {
        if (s[k] == '(')
            break;
        if (s[k] == ')')
            return k + 1;
    }
    return from;
}

// Start of the base before the dot at d (d >= 1) in plain mode.
size_t BaseStartPlain(const unsigned char* s, size_t d)
{
    size_t j = d - 1;
    while (j > 0 && (IsStrictNameChar(s[j]) || IsBracketOrBlank(s[j])))
        --j;
    size_t start = PassClosingParen(s, j, d);
    while (start < d) {
        unsigned char c = s[start];
        bool skip = c == '\n' || c == '\r' || c == '\t' || c == ' ' || c == '.' || c == '-' ||
                    !(IsStrictNameChar(c) || IsBracketOrBlank(c));
        if (!skip)
            break;
        ++start;
    }
    return start;
}

// Start of the base before the dot at d (d >= 1) in subject mode; d when there is none.
size_t BaseStartSubject(const unsigned char* s, size_t len, size_t d, bool mp3)
{
    // "Artist - Title.ext" and "words  name.ext": the name starts at the separator.
    if (!mp3 && FirstOf(s, len, '-') != nullptr) {
        for (size_t k = d + 1; k-- > 0;) {
            if ((s[k] == '-' || s[k] == ' ') && s[k + 1] == ' ') {
                size_t start = k;
                while (start < d && (s[start] == '.' || s[start] == '-' || IsBlankOrTab(s[start])))
                    ++start;
                if (start < d)
                    return start;
                break;
            }
            if (!IsNameChar(s[k]))
                break;
        }
    }
    const bool endsParen = d - 1 > 0 && s[d - 1] == ')';
    const bool endsSquare = d - 1 > 0 && s[d - 1] == ']';
    int closeParen = 0, openParen = 0, closeSquare = 0, openSquare = 0, dashes = 0;
    for (size_t j = d; j-- > 0;) {
        unsigned char c = s[j];
        if (c == ')')
            ++closeParen;
        else if (c == '(')
            ++openParen;
        else if (c == ']')
            ++closeSquare;
        else if (c == '[')
            ++openSquare;
        else if (c == '-' && s[j + 1] == ' ')
            ++dashes;
        bool stop;
        if (!IsNameChar(c)) {
            stop = true;
        } else if (!mp3) {
            stop = c == ' ' && j + 1 < d;
        } else {
            stop = dashes >= 2 ||
                   (c == ')' && (closeParen > 1 || !endsParen)) ||
                   (c == '(' && (openParen > 1 || !endsParen)) ||
                   (c == ']' && (closeSquare > 1 || !endsSquare)) ||
                   (c == '[' && (openSquare > 1 || !endsSquare));
        }
        if (stop) {
            size_t start = PassClosingParen(s, j + 1, d);
            while (start < d && (s[start] == '.' || IsBlankOrTab(s[start]) || (mp3 && s[start] == '-')))
                ++start;
            return start;
        }
        if (c == '.' && j > 0 && s[j - 1] == '.')
            return j + 1;
    }
    return 0;
}

// ".mp3" anywhere in the subject, in any letter case.
bool HoldsMp3(const unsigned char* s, size_t len)
{
    const unsigned char* end = s + len;
    for (const unsigned char* p = s; end - p >= 4; ++p) {
        p = FirstOf(p, static_cast<size_t>(end - p) - 3, '.');
        if (p == nullptr)
            return false;
        if (AsciiLower(p[1]) == 'm' && AsciiLower(p[2]) == 'p' && p[3] == '3')
            return true;
    }
    return false;
}

// The name at one of the dots, from the right. `before` limits the dots to those below it.
size_t NameAtDots(int mode, const unsigned char* s, size_t len, size_t before, size_t limit,
                  char* out)
{
    // Subject mode reads music names differently: whole "Artist - Title.mp3" runs. Looked
    // for once a dot has an extension, as most subjects without a name have no such dot.
    int mp3 = -1;
    // Each dot below `before`, from the right; one at the very start names nothing.
    for (size_t end = before; end > 0;) {
        const size_t d = LastOf(s, end, '.');
        if (d == end || d == 0)
            break;
        end = d;
        size_t ext = ExtensionLength(s, d);
        if (ext == 0)
            continue;
        size_t start;
        if (mode == kFileNameSubject) {
            if (mp3 < 0)
                mp3 = HoldsMp3(s, len) ? 1 : 0;
            start = BaseStartSubject(s, len, d, mp3 != 0);
        } else {
            start = BaseStartPlain(s, d);
        }
        if (start >= d)
            continue;
        size_t n = d + 1 + ext - start;
        const unsigned char* name = s + start;
        if (n >= limit) {
            name += n - (limit - 1);
            n = limit - 1;
        }
        if (n == 3 && (StartsWithNoCase(name, "aux") || StartsWithNoCase(name, "con") ||
                       StartsWithNoCase(name, "prn")))
            continue;
        memcpy(out, name, n);
        out[n] = '\0';
        return n;
    }
    return 0;
}

size_t LastResort(const unsigned char* s, size_t limit, char* out)
{
    size_t n = 0;
    for (; *s != '\0' && n + 1 < limit; ++s)
        if (IsStrictNameChar(*s) && !IsDigit(*s))
            out[n++] = static_cast<char>(*s);
    out[n] = '\0';
    return n;
}

size_t QuotedName(const unsigned char* s, size_t len, size_t limit, char* out)
{
    // Each quote after the first byte, from the right.
    for (size_t end = len; end > 1;) {
        const size_t j = 1 + LastOf(s + 1, end - 1, '"');
        if (j == end)
            break;
        end = j;
        if (s[j - 1] == '.')
            return 0;
        const size_t open = LastOf(s, j, '"');
        const size_t k = open == j ? 0 : open + 1;
        if (k == 0)
            continue; // no opening quote: nothing further left can close a name either
        const unsigned char* name = s + k;
        size_t n = j - k;
        bool ok = n + 1 < limit && n > 0 && !IsWhite(name[0]) && FirstOf(name, n, '.') != nullptr;
        for (size_t i = 0; ok && i < n; ++i)
            ok = IsNameChar(name[i]);
        if (ok) {
            memcpy(out, name, n);
            out[n] = '\0';
            return n;
        }
    }
    return 0;
}

size_t NameBeforeLoneQuote(const unsigned char* s, size_t len, size_t limit, char* out)
{
    const unsigned char* q = FirstOf(s, len, '"');
    if (q == nullptr || FirstOf(q + 1, len - static_cast<size_t>(q + 1 - s), '"') != nullptr)
        return 0;
    if (q[1] != '\0' && !IsWhite(q[1]))
        return 0;
    size_t start = 0;
    int open = 0;
    bool marked = false;
    for (const unsigned char* p = s; p < q; ++p) {
        if (*p == '(') {
            ++open;
        } else if (*p == '/' && open > 0) {
            marked = true;
        } else if (*p == ')') {
            if (open > 0)
                --open;
            if (marked)
                start = static_cast<size_t>(p + 1 - s);
            marked = false;
        }
    }
    size_t n = static_cast<size_t>(q - s) - start;
    if (n == 0 || n >= limit)
        return 0;
    memcpy(out, s + start, n);
    out[n] = '\0';
    return n;
}

size_t FindName(int mode, const unsigned char* s, char* out, size_t limit, bool lastResort)
{
    size_t len = Length(s);
    size_t n = 0;
    // Both quote strategies need a quote; most subjects have none.
    if (FirstOf(s, len, '"') != nullptr) {
        n = QuotedName(s, len, limit, out);
        if (n == 0)
            n = NameBeforeLoneQuote(s, len, limit, out);
        if (n != 0)
            return n;
    }
    size_t paren = LastOf(s, len, '(');
    paren = paren == len ? 0 : paren + 1;
    if (paren > 1) { // the last "(" stands at paren - 1, after the first byte
        n = NameAtDots(mode, s, len, paren - 1, limit, out);
        if (n != 0)
            return n;
        if (lastResort)
            return LastResort(s, limit, out);
    }
    n = NameAtDots(mode, s, len, len, limit, out);
    if (n == 0 && lastResort)
        n = LastResort(s, limit, out);
    return n;
}

} // namespace

bool TakePartCounter(const char*& position, uint32_t* part, uint32_t* total)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
    if ((*p != '(' && *p != '[') || !IsDigit(p[1]))
        return false;
    ++p;
    uint32_t a = ReadU32(p);
    if (*p != '/' || !IsDigit(p[1]))
        return false;
    ++p;
    const unsigned char* totalStart = p;
    uint32_t b = ReadU32(p);
    *part = a;
    *total = b;
    position = reinterpret_cast<const char*>(totalStart);
    return true;
}

bool FindPartCounter(const char* subject, uint32_t* part, uint32_t* total)
{
    *part = 1;
    *total = 1;
    if (subject == nullptr)
        return false;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(subject);
    size_t len = Length(s);
    bool haveSquare = false;
    uint32_t squarePart = 1, squareTotal = 1;
    // Each "/" from the second byte to the last but one, from the right.
    for (size_t end = len >= 2 ? len - 1 : 1; end > 1;) {
        const size_t i = 1 + LastOf(s + 1, end - 1, '/');
        if (i == end)
            break;
        end = i;
        size_t k = i;
        while (k > 0 && IsDigit(s[k - 1]))
            --k;
        if (k == i || k == 0 || (s[k - 1] != '(' && s[k - 1] != '['))
            continue;
        const unsigned char* p = s + k;
        uint32_t a = ReadU32(p);
        ++p;
        if (!IsDigit(*p))
            continue;
        uint32_t b = ReadU32(p);
        if ((*p != ')' && *p != ']') || a > b)
            continue;
        if (*p == ')') {
            *part = a;
            *total = b;
            return true;
        }
        if (!haveSquare) {
            haveSquare = true;
            squarePart = a;
            squareTotal = b;
        }
    }
    if (!haveSquare)
        return false;
    *part = squarePart;
    *total = squareTotal;
    return true;
}

void HashSubject(Crc64& crc, uint32_t* part, uint32_t* total, const char*& position)
{
    // The key is the CRC of the subject with the part numbers of every counter left out:
    // a counter in "(" always, one in "[" only after a dot (before one it is a set counter
    // such as "[1/5] -" that tells posts apart). The bytes between counters go to the CRC
    // in whole runs, and the dot is looked for only when a "[" asks.
    const char* p = position;
    const char* run = p;
    const char* dotChecked = p;
    bool dot = false;
    for (;;) {
        p = reinterpret_cast<const char*>(FindSubjectStop(reinterpret_cast<const unsigned char*>(p)));
        const char c = *p;
        if (c != '(' && c != '[')
            break;
        if (c == '[' && !dot) {
            // Bytes a counter skipped are digits, "/" and brackets: no dot among them.
            dot = FirstOf(reinterpret_cast<const unsigned char*>(dotChecked), static_cast<size_t>(p - dotChecked),
                          '.') != nullptr;
            dotChecked = p;
        }
        const char* bracket = p;
        if ((c == '(' || dot) && TakePartCounter(p, part, total)) {
            crc.Update(run, static_cast<size_t>(bracket - run));
            run = p;
            // The total's digits start the next run.
            continue;
        }
        ++p;
    }
    crc.Update(run, static_cast<size_t>(p - run));
    position = p;
}

uint64_t SubjectKey(const char* subject, const char* poster)
{
    Crc64 crc;
    uint32_t part = 1, total = 1;
    if (subject != nullptr) {
        const char* p = subject;
        HashSubject(crc, &part, &total, p);
    }
    if (poster != nullptr)
        crc.Update(poster, Length(reinterpret_cast<const unsigned char*>(poster)));
    return crc.GetValue();
}

size_t ExtractFileName(int mode, const char* subject, char* buffer, size_t size, bool lastResort)
{
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (subject == nullptr || size < 2)
        return 0;
    size_t limit = size < kMaxName ? size : kMaxName;
    size_t n = FindName(mode, reinterpret_cast<const unsigned char*>(subject), buffer, limit, lastResort);
    if (n == 0)
        return 0;
    // The name comes from a stranger's subject and becomes a file: no path characters,
    // no device names. The sanitiser keeps the first 256 bytes of a longer name; the end
    // with the extension matters more, so a long name gives up its front first.
    const size_t kSafeMax = 256;
    if (n > kSafeMax) {
        memmove(buffer, buffer + (n - kSafeMax), kSafeMax + 1);
        n = kSafeMax;
    }
    // n < limit and no NUL inside: the sanitiser's rules apply in place, length unchanged.
    Paths::SanitizeFileNameInPlace(buffer, n);
    return n;
}

size_t ExtractFileNameNoBlanks(const char* subject, char* buffer, size_t size, bool lastResort)
{
    return ExtractFileName(kFileNamePlain, subject, buffer, size, lastResort);
}

size_t ExtractFileNameWithBlanks(const char* subject, char* buffer, size_t size, bool lastResort)
{
    return ExtractFileName(kFileNameSubject, subject, buffer, size, lastResort);
}
