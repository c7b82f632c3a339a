/*
 * Turns a search session's numbers, flags and names into display texts, command ids and mode
 * values, keeping no state between calls. Larger texts are built from smaller ones: the queue
 * status joins a size and a time, the selection text wraps a whole-unit size, and a copied row
 * starts from the KB column. The menu functions return plain numbers that have to agree with the
 * command ids the session's menus are built with. Odd input such as null names, negative sizes or
 * unlisted modes falls back to a default instead of failing.
 */
#include "app/SessionFormats.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/URL.h"

namespace {

// The format must hold exactly one conversion, for a double. Text beyond 127 characters is cut by
// snprintf.
std::string Printf(const char* fmt, double value)
{
    char buffer[128];
    snprintf(buffer, sizeof buffer, fmt, value);
    return buffer;
}

} // namespace

// Whole KB are truncated, not rounded: 2047 bytes gives "1", while 512 gives "0.5" and 0 gives
// "0.0".
std::string FormatKBColumn(int64_t bytes)
{
    if (bytes < 0)
        return "";
    char buffer[64];
    if (bytes >= 1024)
        snprintf(buffer, sizeof buffer, "%" PRId64, bytes / 1024);
    else
        snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / 1024.0);
    return buffer;
}

std::string FormatQueueSize(double bytes)
{
    // GB and MB are decimal units but KB is 1024 bytes, so 1500000 gives "1.50MB" and 999999 gives
    // "977KB".
    if (bytes / 1000000000.0 >= 1)
        return Printf("%0.2fGB", bytes / 1000000000.0);
    if (bytes / 1000000.0 >= 1)
        return Printf("%0.2fMB", bytes / 1000000.0);
    if (bytes / 1024.0 >= 1)
        return Printf("%0.0fKB", bytes / 1024.0);
    return Printf("%f bytes", bytes);
}

std::string FormatWholeUnitSize(uint64_t bytes)
{
    // The integer division drops the fraction before formatting, so the decimals are 00: 1999999
    // bytes gives "1.00MB", where FormatQueueSize gives "2.00MB".
    if (bytes / 1000000000u >= 1)
        return Printf("%0.2fGB", static_cast<double>(bytes / 1000000000u));
    if (bytes / 1000000u >= 1)
        return Printf("%0.2fMB", static_cast<double>(bytes / 1000000u));
    if (bytes / 1024u >= 1)
        return Printf("%0.0fKB", static_cast<double>(bytes / 1024u));
    return Printf("%f bytes", static_cast<double>(bytes));
}

std::string FormatTimeLeft(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Hours are not wrapped into days. 3725 seconds gives "1:02:05" and 65 gives "1:05".
    int64_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    char buffer[64];
    if (h == 0)
        snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64, m, s);
    else
        snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64 ":%02" PRId64, h, m, s);
    return buffer;
}

std::string FormatQueueStatus(int queued, bool receiving, uint64_t bytesPerSecond, int64_t bytesLeft)
{
    std::string out;
    if (queued <= 0)
        return out;
    out = ", " + std::to_string(queued) + " Queued";
    // The zero test also guards the division below. 5000000 bytes left at 100000 per second adds
    // ": 5.00MB 0:50".
    if (receiving && bytesPerSecond != 0) {
        int64_t left = bytesLeft < 0 ? 0 : bytesLeft;
        out += ": " + FormatQueueSize(static_cast<double>(left)) + " " +
               FormatTimeLeft(left / static_cast<int64_t>(bytesPerSecond));
    }
    return out;
}

std::string FormatSelectionInfo(uint64_t bytes)
{
    if (bytes == 0)
        return "";
    return " " + FormatWholeUnitSize(bytes) + " selected";
}

std::string DownloadAllPartsText(uint32_t parts, const char* fileName)
{
    const char* name = fileName ? fileName : "";
    // A name past the path limit is left out rather than cut.
    if (strlen(name) > 260)
        return "Download All Parts Of";
    if (parts > 1)
        return "Download All " + std::to_string(parts) + " Parts Of " + name;
    return std::string("Download All Parts Of ") + name;
}

int SortAfterHeaderClick(int column, int current)
{
    static const int kFirst[] = {7, 13, 8, 16, 14};
    static const int kSecond[] = {6, 12, 9, 17, 15};
    if (column < 0 || column > 4)
        return current;
    // A first click on column 0 gives 7, the next 6, then 7 again; coming from another column's
    // mode also starts at 7.
    return current == kFirst[column] ? kSecond[column] : kFirst[column];
}

unsigned SortMenuMarkedCommand(int sortSubjects)
{
    // These are the modes the sort menu offers. The 350 base must equal IDM_RM_SORT_FIRST, or the
    // mark lands on the wrong item; an unlisted mode marks 350 itself.
    static const int kListed[] = {0, 4, 5, 7, 6, 11, 10, 2, 3, 8, 9, 15, 14};
    for (int v : kListed)
        if (v == sortSubjects)
            return 350u + static_cast<unsigned>(v);
    return 350u;
}

unsigned RememberMenuMarkedCommand(int rememberHighest)
{
    if (rememberHighest == 1)
        return 401;
    if (rememberHighest == 3)
        return 402;
    return 400;
}

std::string CopiedRow(int image, int64_t bytes, const std::string& subject, const std::string& poster,
                      const std::string& date)
{
    std::string size = FormatKBColumn(bytes);
    if (!size.empty())
        size += "KB";
    return std::to_string(image) + "\t" + size + "\t" + subject + "\t" + poster + "\t" + date + "\r\n";
}

int ResultImage(bool complete, bool hasPart1)
{
    if (complete)
        return 0;
    return hasPart1 ? 2 : 1;
}

int RefreshModeFromChecks(bool lastNew, bool last, bool all)
{
    if (lastNew)
        return 3;
    if (last)
        return 2;
    if (all)
        return 1;
    return 0;
}

namespace {

bool HasExtension(const char* file, const char* ext)
{
    size_t n = strlen(file), e = strlen(ext);
    // The length test keeps file + n - e from pointing before the start of the name.
    return n >= e && EqualNoCase(file + n - e, ext);
}

} // namespace

SessionFileKind ClassifySessionFile(const char* file)
{
    if (!file)
        return SessionFileKind::GroupList;
    if (HasExtension(file, ".nzb"))
        return SessionFileKind::NZB;
    if (HasExtension(file, ".pwq"))
        return SessionFileKind::QueueFile;
    return SessionFileKind::GroupList;
}

std::string QueueFileListName(const char* queueFile)
{
    std::string name = queueFile ? queueFile : "";
    // The folder goes first, so a dot in it is not taken for the extension: "C:\my.lists\films"
    // gives "films.lst".
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".lst";
}

std::string NewsgroupInfoAddress(const char* site, const char* group)
{
    return std::string(site ? site : "") + "/newsgroups/nginfo.php?name=" + URL::Encode(group ? group : "");
}
