#pragma once
// Article numbers of a newsgroup, inclusive ranges of them and sorted, merged lists of
// ranges with their text form ("1-100,150,200-"). Plain values over 64-bit numbers; no
// Win32 here, so the header cache, the session client and the group lists share them.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class ArticleNumber {
public:
    ArticleNumber() = default;
    // Any integer converts (a literal 0 included, which would otherwise also fit the text
    // constructor).
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    ArticleNumber(T value) : m_value(static_cast<uint64_t>(value)) {} // NOLINT
    // A leading decimal number of the text; 0 for a null text or one without a digit.
    explicit ArticleNumber(const char* text);

    // All 64 bits set: "no number", and the last of a range open at its upper end.
    static ArticleNumber Max() { return ArticleNumber(~uint64_t(0)); }

    // Reads the leading decimal digits (no blanks, no sign) in full 64 bits. False, with 0,
    // when the text begins with no digit or its number does not fit in 64 bits: a number
    // past 2^64 - 1 taken modulo 2^64 would be an unrelated article number.
    bool Parse(const char* text);
    std::string ToString() const;

    uint64_t Value() const { return m_value; }

    bool operator<(ArticleNumber o) const { return m_value < o.m_value; }
    bool operator<=(ArticleNumber o) const { return m_value <= o.m_value; }
    bool operator==(ArticleNumber o) const { return m_value == o.m_value; }
    bool operator!=(ArticleNumber o) const { return m_value != o.m_value; }
    // Both wrap modulo 2^64.
    ArticleNumber operator-(ArticleNumber o) const { return ArticleNumber(m_value - o.m_value); }
    ArticleNumber operator+(ArticleNumber o) const { return ArticleNumber(m_value + o.m_value); }

private:
    uint64_t m_value = 0;
};

// Download modes of ArticleRange::ClipToServer.
enum ArticleDownloadMode {
    kDownloadAll = 1,     // every article the server has
    kDownloadLastN = 2,   // the newest N
    kDownloadLastNewN = 3 // the newest N, none below the group's next article number
    // any other value: from the group's next article number on
};

struct ArticleRange {
    ArticleNumber first = ArticleNumber::Max();
    ArticleNumber last = 0;

    ArticleRange() = default;
    ArticleRange(ArticleNumber f, ArticleNumber l) : first(f), last(l) {}

    bool IsEmpty() const { return last < first; }
    bool IsOpen() const { return last == ArticleNumber::Max(); }

    void Extend(const ArticleRange& other);
    bool Overlaps(const ArticleRange& other) const;
    // One range begins right after the other ends. A range ending at Max has nothing after
    // it, so it never adjoins a range that begins at 0.
    bool Adjoins(const ArticleRange& other) const;
    bool Touches(const ArticleRange& other) const { return Adjoins(other) || Overlaps(other); }
    // How many numbers the range spans: last - first + 1, 0 when empty (modulo 2^64).
    uint64_t Count() const { return IsEmpty() ? 0 : (last - first).Value() + 1; }
    // "first-last", or "first-" when open; a one-number range is "5-5" (log lines).
    std::string ToString() const;

    // On entry first is the group's next article number and last is N, the count of
    // newest articles wanted; becomes the range to fetch or load for the mode, given the
    // range the server (or the cache file) holds. Always true.
    bool ClipToServer(int mode, const ArticleRange& server);

    bool operator<(const ArticleRange& o) const
    {
        return first < o.first || (first == o.first && last < o.last);
    }
    bool operator==(const ArticleRange& o) const { return first == o.first && last == o.last; }
    bool operator!=(const ArticleRange& o) const { return !(*this == o); }
};

class ArticleRangeList {
public:
    ArticleRangeList() = default;
    explicit ArticleRangeList(const ArticleRange& range);

    void Clear();
    void Set(const ArticleRange& range);
    void Add(const ArticleRange& range);
    void Append(const ArticleRangeList& other);
    void Subtract(const ArticleRange& range);
    void SubtractAll(const ArticleRangeList& other);
    bool GetFirst(ArticleRange& out) const;
    void Sort();
    void Normalize();
    // Ranges joined by ","; "5" for a one-number range, "7-" for an open one.
    std::string ToString() const;
    // Replaces the contents by the ranges of the text; pieces not starting with a digit
    // are skipped. A null or empty text gives an empty list.
    void FromString(const char* text);

    bool IsEmpty() const { return m_ranges.empty(); }
    size_t GetCount() const { return m_ranges.size(); }
    const ArticleRange& operator[](size_t i) const { return m_ranges[i]; }
    const std::vector<ArticleRange>& Ranges() const { return m_ranges; }
    bool Contains(ArticleNumber n) const;
    // The numbers of all ranges together (modulo 2^64).
    uint64_t Count() const;

private:
    std::vector<ArticleRange> m_ranges;
    bool m_sorted = false;
};

// Where the number lies within [first, last], in millionths: 0 when last <= first, when
// either end is 0 or when the number is outside. Shown as an article's age in its group.
int PositionInRange(ArticleNumber first, ArticleNumber last, ArticleNumber number);
