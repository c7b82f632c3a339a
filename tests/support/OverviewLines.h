#pragma once
// Generated overview (XOVER) lines that look like a binary group's: multi-part posts
// whose parts arrive interleaved with other posts, single-part articles, replies,
// articles without counters, long message-ids, odd dates. Deterministic for a seed.
// Header-only so that the benchmarks can use it too.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pwtest {

class OverviewLineGenerator {
public:
    explicit OverviewLineGenerator(uint64_t seed = 1, uint64_t firstNumber = 4294967000ULL)
        : m_state(seed * 0x9E3779B97F4A7C15ULL + 1), m_number(firstNumber)
    {
    }

    // The next line: article number, TAB, subject, poster, date, message-id, references,
    // bytes, lines, Xref (no CR LF).
    std::string Next()
    {
        // A handful of posts in flight at a time, as several posters upload at once.
        if (m_posts.size() < 4 || (m_posts.size() < 12 && Rand(16) == 0))
            m_posts.push_back(NewPost());
        size_t which = Rand(static_cast<uint32_t>(m_posts.size()));
        Post& post = m_posts[which];
        ++post.next;
        std::string line = MakeLine(post, post.next);
        if (post.next >= post.total)
            m_posts.erase(m_posts.begin() + static_cast<long>(which));
        return line;
    }

    uint64_t LastNumber() const { return m_number - 1; }

    // Date text of seconds since 1970 in the given zone (minutes east of UTC).
    static std::string Rfc822(int64_t unixSeconds, int zoneMinutes)
    {
        static const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
        static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        int64_t local = unixSeconds + zoneMinutes * 60;
        int64_t days = local / 86400;
        int64_t rem = local % 86400;
        // Civil date from days since 1970-01-01.
        int64_t z = days + 719468;
        int64_t era = z / 146097;
        int64_t doe = z - era * 146097;
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t y = yoe + era * 400;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int64_t mp = (5 * doy + 2) / 153;
        int64_t d = doy - (153 * mp + 2) / 5 + 1;
        int64_t m = mp < 10 ? mp + 3 : mp - 9;
        if (m <= 2)
            ++y;
        char buf[64];
        int zone = zoneMinutes < 0 ? -zoneMinutes : zoneMinutes;
        snprintf(buf, sizeof(buf), "%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDays[days % 7],
                 static_cast<int>(d), kMonths[m - 1], static_cast<int>(y),
                 static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                 static_cast<int>(rem % 60), zoneMinutes < 0 ? '-' : '+', zone / 60, zone % 60);
        return buf;
    }

private:
    struct Post {
        std::string name;
        std::string words;
        std::string poster;
        std::string idStem;
        std::string domain;
        uint32_t total;
        uint32_t next;
        int64_t date;
        int kind;  // 0 "(n/m)", 1 "[n/m]" after the name, 2 no counter, 3 reply
        int zone;
    };

    uint32_t Rand(uint32_t n)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<uint32_t>(m_state % n);
    }

    std::string Word()
    {
        static const char* kWords[] = {"holiday", "Pictures", "the", "big", "collection", "ISO",
                                       "Disc", "vol", "Summer", "mix", "final", "Part", "HQ"};
        return kWords[Rand(13)];
    }

    Post NewPost()
    {
        Post p;
        static const char* kExt[] = {"rar", "jpg", "mp3", "par2", "zip", "avi", "r01", "nfo"};
        p.words = Word() + " " + Word();
        p.name = Word() + "_" + Word() + std::to_string(Rand(1000)) + "." + kExt[Rand(8)];
        static const char* kPosters[] = {"poster@example.com (Poster)", "Joe <joe@example.net>",
                                         "\"Anna B\" <anna@news.example.org>", "",
                                         "someone@nowhere.invalid"};
        p.poster = kPosters[Rand(5)];
        p.kind = static_cast<int>(Rand(50));
        p.kind = p.kind < 40 ? 0 : p.kind < 44 ? 1 : p.kind < 47 ? 2 : 3;
        p.total = p.kind >= 2 ? 1 : (Rand(4) == 0 ? 1 : 1 + Rand(60));
        p.next = 0;
        // A stem of exactly 29 shared bytes now and then: its prefix byte would be "+".
        // The second stem plus its "." is 29 bytes: parts 1 to 9 share exactly 29 bytes,
        // whose prefix byte would read as "+".
        static const char* kStems[] = {"part", "abcdefghijklmnopqrstuvwxyzAB", "x", ""};
        uint32_t stem = Rand(4);
        p.idStem = kStems[stem];
        if (stem != 1)
            p.idStem += std::to_string(Rand(100000));
        if (Rand(50) == 0)
            p.idStem = std::string(300, 'q');  // shares more than a length byte can say
        p.domain = Rand(2) ? "@powerpost2000AA.local" : "@news.example.com";
        p.date = 1700000000 + static_cast<int64_t>(m_number % 10000000);
        p.zone = Rand(3) == 0 ? -300 : 0;
        return p;
    }

    std::string MakeLine(Post& p, uint32_t part)
    {
        std::string subject;
        switch (p.kind) {
        case 0:
            subject = p.words + " - \"" + p.name + "\" yEnc (" +
                      std::to_string(part) + "/" + std::to_string(p.total) + ")";
            break;
        case 1:
            subject = "[" + std::to_string(part) + "/" + std::to_string(p.total) + "] - " + p.name;
            break;
        case 2:
            subject = p.words + " " + p.name;
            break;
        default:
            subject = "Re: " + p.words + " question";
            break;
        }
        // Dates: mostly a few seconds apart, sometimes earlier or a day later.
        uint32_t r = Rand(20);
        int64_t date = p.date + (r < 15 ? static_cast<int64_t>(part) * 3 : r < 18 ? -5 : 86400 + part);
        std::string msgId;
        if (Rand(40) == 0)
            msgId = "";
        else
            msgId = "<" + p.idStem + "." + std::to_string(part) + "of" + std::to_string(p.total) +
                    p.domain + ">";
        uint64_t bytes = 2000 + Rand(800000);
        if (Rand(1000) == 0)
            bytes = 3000000000ULL;  // past 2 GiB
        uint32_t lines = static_cast<uint32_t>(bytes / 128);
        std::string xref = "Xref: news.example.com alt.binaries.test:" + std::to_string(m_number);
        for (uint32_t i = Rand(3); i > 0; --i)
            xref += " alt.binaries.other" + std::to_string(i) + ":" + std::to_string(m_number + i);
        std::string line = std::to_string(m_number++) + "\t" + subject + "\t" + p.poster + "\t" +
                           Rfc822(date, p.zone) + "\t" + msgId + "\t\t" + std::to_string(bytes) +
                           "\t" + std::to_string(lines) + "\t" + xref;
        return line;
    }

    uint64_t m_state;
    uint64_t m_number;
    std::vector<Post> m_posts;
};

} // namespace pwtest
