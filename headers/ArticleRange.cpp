/*
 * Parses, prints and combines article numbers, inclusive ranges of them and lists of such ranges.
 * A list is filled from text by FromString or changed by Add and Subtract, and all three end in
 * Normalize, which drops empty ranges, sorts the rest and merges neighbours. Contains, Count and
 * ToString rely on that tidy state. Code that appends to m_ranges must clear m_sorted before
 * Normalize, or Sort returns without sorting.
 */
#include "headers/ArticleRange.h"

#include <algorithm>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

ArticleNumber::ArticleNumber(const char* text)
{
    if (text != nullptr)
        Parse(text);
}

// Reads the leading digits and ignores what follows them. On failure the value is 0, not the old
// number.
bool ArticleNumber::Parse(const char* text)
{
    m_value = 0;
    if (text == nullptr || !IsDigit(*text))
        return false;
    uint64_t value = 0;
    for (; IsDigit(*text); ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Tests before multiplying, so value * 10 + digit cannot wrap: after 1844674407370955161 a
        // 5 still fits and a 6 is refused.
        if (value > (~uint64_t(0) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    m_value = value;
    return true;
}

std::string ArticleNumber::ToString() const
{
    char buf[24];
    char* p = buf + sizeof(buf);
    *--p = '\0';
    uint64_t v = m_value;
    // Digits come out lowest first, so the buffer is filled from its end. The body runs once even
    // for 0, which prints as "0".
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return std::string(p);
}

void ArticleRange::Extend(const ArticleRange& other)
{
    if (other.first < first)
        first = other.first;
    if (last < other.last)
        last = other.last;
}

bool ArticleRange::Overlaps(const ArticleRange& other) const
{
    const ArticleRange* lo = this;
    const ArticleRange* hi = &other;
    if (!(first < other.first)) {
        lo = &other;
        hi = this;
    }
    return (lo->first <= hi->first && hi->first <= lo->last) ||
           (lo->first <= hi->last && hi->last <= lo->last);
}

bool ArticleRange::Adjoins(const ArticleRange& other) const
{
    const ArticleNumber max = ArticleNumber::Max();
    // The highest number has no successor, so it is ruled out before each + 1. 1-5 and 6-9 adjoin,
    // in either order.
    return (other.last != max && first == other.last + 1) || (last != max && last + 1 == other.first);
}

std::string ArticleRange::ToString() const
{
    std::string s = first.ToString();
    s += '-';
    if (!IsOpen())
        s += last.ToString();
    return s;
}

bool ArticleRange::ClipToServer(int mode, const ArticleRange& server)
{
    // For the two "last N" modes, last arrives holding a count, not an article number, so it is
    // read here before the server's last overwrites it. With a server last of 1000 and a count of
    // 100, newestFirst gives 901, and 901-1000 is 100 articles. A count above 1000 gives 1, as the
    // unsigned subtraction must not go below zero.
    const uint64_t n = last.Value();
    auto newestFirst = [&]() -> uint64_t {
        if (server.last.Value() + 1 <= n)
            return 1;
        return server.last.Value() + 1 - n;
    };
    switch (mode) {
    case kDownloadAll:
        first = server.first;
        break;
    case kDownloadLastN:
        first = newestFirst();
        break;
    case kDownloadLastNewN: {
        uint64_t candidate = newestFirst();
        // The later start wins: at most N articles, and none before the first that was already
        // set.
        if (first.Value() < candidate)
            first = candidate;
        break;
    }
    default:
        break;
    }
    last = server.last;
    if (first == 0)
        first = 1;
    return true;
}

ArticleRangeList::ArticleRangeList(const ArticleRange& range)
{
    Add(range);
}

void ArticleRangeList::Clear()
{
    m_ranges.clear();
    m_sorted = false;
}

void ArticleRangeList::Set(const ArticleRange& range)
{
    m_ranges.clear();
    Add(range);
}

void ArticleRangeList::Add(const ArticleRange& range)
{
    m_ranges.push_back(range);
    m_sorted = false;
    Normalize();
}

void ArticleRangeList::Append(const ArticleRangeList& other)
{
    // A copy first: appending a list to itself must not walk a vector that grows.
    std::vector<ArticleRange> theirs = other.m_ranges;
    for (const ArticleRange& r : theirs)
        Add(r);
}

void ArticleRangeList::Subtract(const ArticleRange& r)
{
    const ArticleNumber max = ArticleNumber::Max();
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        ArticleRange& c = m_ranges[i];
        if (c.IsEmpty() || r.last < c.first || c.last < r.first)
            continue;
        if (r.first <= c.first) {
            // r covers the start of c: what is left begins just after r, or nothing is left and c
            // becomes an empty range for the erase below.
            if (r.last < c.last)
                c.first = r.last + 1;
            else
                c = ArticleRange(max, 0);
        } else if (c.last <= r.last) {
            c.last = r.first - 1;
        } else {
            // r lies strictly inside c: c keeps what lies below r, the rest becomes a new
            // range, which the scan meets later and leaves alone (it lies above r).
            ArticleRange upper(r.last + 1, c.last);
            // Cut only after upper has taken the old c.last. Taking 4-6 from 1-10 leaves 1-3 here
            // and 7-10 in upper. r.first is above c.first, so the - 1 cannot pass zero.
            c.last = r.first - 1;
            // The push may move the vector's storage, which would leave the reference c dangling.
            m_ranges.push_back(upper); // c is not used after this
            m_sorted = false;
            continue;
        }
    }
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [](const ArticleRange& x) { return x.IsEmpty(); }),
                   m_ranges.end());
    Normalize();
}

void ArticleRangeList::SubtractAll(const ArticleRangeList& other)
{
    std::vector<ArticleRange> theirs = other.m_ranges;
    for (const ArticleRange& r : theirs)
        Subtract(r);
}

bool ArticleRangeList::GetFirst(ArticleRange& out) const
{
    if (m_ranges.empty())
        return false;
    out = m_ranges.front();
    return true;
}

void ArticleRangeList::Sort()
{
    if (m_sorted)
        return;
    std::sort(m_ranges.begin(), m_ranges.end());
    m_sorted = true;
}

void ArticleRangeList::Normalize()
{
    // An empty range (first above last) holds no number; kept, it would sort among the
    // others and be written out as a bogus pair, so it goes.
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [](const ArticleRange& x) { return x.IsEmpty(); }),
                   m_ranges.end());
    if (m_ranges.size() < 2)
        return;
    Sort();
    // w marks the last range kept. After sorting, a range need only be compared with that one: it
    // is either folded in or moved to the next slot, so 1-5, 3-8, 20-30 ends as 1-8, 20-30.
    size_t w = 0;
    for (size_t i = 1; i < m_ranges.size(); ++i) {
        if (m_ranges[w].Touches(m_ranges[i]))
            m_ranges[w].Extend(m_ranges[i]);
        else
            m_ranges[++w] = m_ranges[i];
    }
    m_ranges.resize(w + 1);
}

std::string ArticleRangeList::ToString() const
{
    std::string s;
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        const ArticleRange& r = m_ranges[i];
        if (i != 0)
            s += ',';
        s += r.first.ToString();
        // A range of one number is written without a dash; an open one ends in the dash, as in
        // "1-5,9,20-", which FromString reads back.
        if (r.first == r.last)
            continue;
        s += '-';
        if (!r.IsOpen())
            s += r.last.ToString();
    }
    return s;
}

void ArticleRangeList::FromString(const char* text)
{
    m_ranges.clear();
    m_sorted = false;
    if (text == nullptr || *text == '\0')
        return;
    const char* p = text;
    // One entry per turn, with blanks allowed around the numbers and the dash. An entry not
    // starting with a digit is passed over up to its comma, and so is anything left after a
    // number: "x7,8y,9" gives 8 and 9.
    while (*p != '\0') {
        while (IsSpace(*p))
            ++p;
        if (IsDigit(*p)) {
            ArticleNumber first;
            // An entry with a number past 64 bits names no article: it is dropped whole.
            bool fits = first.Parse(p);
            // Parse does not move p, so the digits are stepped over here, including those of a
            // number too large to keep.
            while (IsDigit(*p))
                ++p;
            while (IsSpace(*p))
                ++p;
            ArticleNumber last = first;
            if (*p == '-') {
                ++p;
                while (IsSpace(*p))
                    ++p;
                if (IsDigit(*p)) {
                    fits = last.Parse(p) && fits;
                    while (IsDigit(*p))
                        ++p;
                } else {
                    last = ArticleNumber::Max();
                }
            }
            if (fits)
                m_ranges.push_back(ArticleRange(first, last));
        }
        while (*p != '\0' && *p != ',')
            ++p;
        if (*p == ',')
            ++p;
    }
    m_sorted = false;
    Normalize();
}

bool ArticleRangeList::Contains(ArticleNumber n) const
{
    for (const ArticleRange& r : m_ranges)
        if (r.first <= n && n <= r.last)
            return true;
    return false;
}

// No number is counted twice, because Normalize has merged overlapping ranges.
uint64_t ArticleRangeList::Count() const
{
    uint64_t total = 0;
    for (const ArticleRange& r : m_ranges)
        total += r.Count();
    return total;
}

// Gives the place of number within first to last in millionths, and 0 for a bad range or a number
// outside it.
int PositionInRange(ArticleNumber first, ArticleNumber last, ArticleNumber number)
{
    if (!(first < last) || first == ArticleNumber(0) || number < first || last < number)
        return 0;
    double offset = static_cast<double>((number - first).Value());
    // The span counts both ends: in 1-200, number 101 gives 100 / 200, so 500000, and 200 gives
    // 995000. As first is not 0, the + 1 cannot wrap.
    double span = static_cast<double>((last - first).Value() + 1);
    return static_cast<int>(offset / span * 1000000.0);
}
