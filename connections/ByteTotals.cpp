/*
 * Keeps a running byte count per host in one shared map, carries it between runs in a text file
 * and renders it for display. LoadTotalsFrom replaces the map's contents and SaveTotalsIn writes
 * the whole map over the old file, so loading has to come before counting and before the first
 * save. The two also share the unreadable flag: a failed load sets it, and saving then refuses.
 */
#include "connections/ByteTotals.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SafeSave.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

std::map<std::string, int64_t> g_ByteTotals;
bool g_ByteTotalsUnreadable = false;

namespace {

const char kTotalsFile[] = "bytes.txt";

std::string WithSeparator(const std::string& folder)
{
    // An empty folder stays empty; adding a backslash would turn it into the root of the current
    // drive.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
        return folder;
    return folder + "\\";
}

// Pieces of a line split at every blank, each without its leading white space.
std::vector<std::string> SplitAtBlanks(const char* line)
{
    // "host 123\n" gives "host" and "123\n": only a blank ends a piece, so the line end stays on
    // the last one. A line of white space alone gives one empty piece.
    std::vector<std::string> pieces;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        const char* end = strchr(p, ' ');
        if (!end) {
            pieces.emplace_back(p);
            break;
        }
        pieces.emplace_back(p, end - p);
        p = end + 1;
    }
    return pieces;
}

int64_t ParseCount(const std::string& text)
{
    // Reads an optional sign and then digits up to the first other character, so "123\n" gives 123
    // and "abc" gives 0.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

} // namespace

void AddToByteTotals(const std::string& host, int64_t bytes)
{
    // A host not seen before starts at 0, because operator[] creates its entry.
    g_ByteTotals[host] += bytes;
}

bool SaveTotalsIn(const std::string& folder)
{
    if (folder.empty())
        return false;
    if (g_ByteTotalsUnreadable) {
        // The totals on disk were never read: this run's alone would replace them.
        ErrorLogPrintf("%T: SaveTotals(): \"bytes.txt\" could not be read at start; it is left as it is.\n");
        return false;
    }
    std::string dir = WithSeparator(folder);
    // A failure to create the folder is only logged; the save is still tried and its result
    // decides.
    if (GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES && !Paths::CreateFolderChain(dir.c_str()))
        ErrorLogLastError("Creating log folder for bytes.txt", "SaveTotals()");
    // Text-mode lines as the file has always had them: CR LF on this system.
    return SafeSave(dir + kTotalsFile, [](FILE* f) {
        for (const auto& entry : g_ByteTotals) {
            std::string line = entry.first + " " + std::to_string(entry.second) + "\r\n";
            // A short write, as on a full disk, makes the callback report failure.
            if (fwrite(line.data(), 1, line.size(), f) != line.size())
                return false;
        }
        return true;
    });
}

void LoadTotalsFrom(const std::string& folder)
{
    // Both resets come before the folder test, so even an empty folder name discards the earlier
    // state.
    g_ByteTotals.clear();
    g_ByteTotalsUnreadable = false;
    if (folder.empty())
        return;
    std::string path = WithSeparator(folder) + kTotalsFile;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        // Only a missing file means "no totals yet".
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
            (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)) {
            // The error code is consulted only after the attribute query itself has failed, so it
            // describes that query. Access denied thus counts as unreadable, not as missing.
            g_ByteTotalsUnreadable = true;
            ErrorLogPrintf("%T: LoadTotals(): \"%s\" exists but cannot be read; it will not be overwritten.\n",
                           path.c_str());
        }
        return;
    }
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        std::vector<std::string> pieces = SplitAtBlanks(line);
        if (pieces.size() < 2)
            continue;
        // Assigns rather than adds: if a host appears twice, its later line wins.
        g_ByteTotals[pieces[0]] = ParseCount(pieces[1]);
    }
    fclose(f);
}

std::string FormatByteCount(double value)
{
    struct Unit {
        double from;
        double divisor;
        const char* name;
    };
    // Ordered from large to small, since the first unit that fits is taken. 1500000 gives "1.50MB"
    // and 2048 gives "2.00KB", while 1000 is still below the KB step and gives "1000.00 bytes".
    static const Unit units[] = {
        {1e12, 1e12, "TB"},
        {1e9, 1e9, "GB"},
        {1e6, 1e6, "MB"},
        {1024.0, 1024.0, "KB"},
    };
    char text[64];
    for (const Unit& u : units) {
        if (value >= u.from) {
            snprintf(text, sizeof(text), "%.2f%s", value / u.divisor, u.name);
            return text;
        }
    }
    snprintf(text, sizeof(text), "%.2f bytes", value);
    return text;
}

std::string GetTotalsText()
{
    std::string text;
    double sum = 0;
    for (const auto& entry : g_ByteTotals) {
        // A host name this long is left out of the list and of the sum, so the total matches the
        // lines shown.
        if (entry.first.size() >= 924)
            continue;
        text += entry.first + " " + FormatByteCount(static_cast<double>(entry.second)) + "\r\n\r\n";
        sum += static_cast<double>(entry.second);
    }
    text += "Total: " + FormatByteCount(sum) + "\r\n";
    return text;
}
