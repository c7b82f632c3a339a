/*
 * Turns the command-line text into switch values and a file argument in one scan from left to
 * right. ParseCommandLine looks up the text after a "-" in kSwitchTable, and ApplySwitch stores
 * the result through the entry's pointers. The helpers share one cursor and move it past what they
 * read. Other text becomes the file argument, a later one replacing an earlier one. An unknown
 * switch ends the scan, and the values stored before it stay.
 */
#include "app/CommandLine.h"

#include <cctype>
#include <cstring>
#include <string>

#include "app/AppGlobals.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/SwitchTable.h"


namespace {

const size_t kMaxFileArgument = 260;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that can never be part of a bare file argument.
bool EndsBareWord(char c) { return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>|\"*?", c) != nullptr; }

const char* SkipBlanks(const char* p)
{
    while (*p && IsBlank(*p)) ++p;
    return p;
}

// Compares only as far as name goes, so p may continue after it. Where one switch name begins with
// another, the order of the table decides which matches.
bool MatchesNoCase(const char* p, const char* name)
{
    for (; *name; ++p, ++name)
        if (!*p || std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

// Reads decimal digits into a saturating int, moving p past them.
int ReadNumber(const char*& p)
{
    // Wider than the result, so one digit past the limit still fits: 2147483648 is held exactly
    // and returned as 2147483647. Further digits are skipped but not added.
    long long value = 0;
    for (; IsDigit(*p); ++p)
        if (value <= 0x7fffffff) value = value * 10 + (*p - '0');
    return value > 0x7fffffff ? 0x7fffffff : static_cast<int>(value);
}

// A quoted value after a text switch; false (p unchanged past the blanks) without one.
bool ReadQuoted(const char*& p, std::string& out)
{
    p = SkipBlanks(p);
    if (*p != '"') return false;
    const char* start = ++p;
    while (*p && *p != '"') ++p;
    out.assign(start, p);
    // Without a closing quote the value runs to the end of the text, and there is nothing to step
    // over.
    if (*p == '"') ++p;
    return true;
}

void StoreFileArgument(const char* start, const char* end)
{
    size_t n = static_cast<size_t>(end - start);
    if (n > kMaxFileArgument) n = kMaxFileArgument;
    std::memcpy(g_FileArgument, start, n);
    g_FileArgument[n] = '\0';
    g_HaveFileArgument = true;
}

void SetOn(const SwitchDef& def)
{
    if (def.flag32) *def.flag32 = 1;
    if (def.flag8) *def.flag8 = 1;
}

// Applies the switch that matched at p (just past its name) and its argument.
void ApplySwitch(const SwitchDef& def, const char*& p)
{
    switch (def.arg) {
    case SwitchArgNone: SetOn(def); break;
    case SwitchArgDigits:
        if (def.number) *def.number = ReadNumber(p);
        break;
    case SwitchArgOptionalQuotedText:
        SetOn(def);
        // The result is ignored on purpose: without a quoted value the switch is still on and the
        // text keeps its former value.
        if (def.text) ReadQuoted(p, *def.text);
        break;
    case SwitchArgQuotedText: {
        std::string value;
        // Reads before testing def.text, so the value is consumed even when the entry has nowhere
        // to store it.
        if (ReadQuoted(p, value) && def.text) *def.text = value;
        break;
    }
    case SwitchArgNumber:
        p = SkipBlanks(p);
        if (IsDigit(*p) && def.number) *def.number = ReadNumber(p);
        break;
    case SwitchArgQNext: {
        p = SkipBlanks(p);
        // Only the first character must be a digit; the value then runs to the next blank, so
        // "5,7" is stored whole.
        if (!IsDigit(*p)) break;
        const char* start = p;
        while (*p && !IsBlank(*p)) ++p;
        gCommandLineSettings.Set("qnext", std::string(start, p));
        break;
    }
    }
}

} // namespace

void ResetSwitches()
{
    gSwitches = StartupSwitches();
    g_LogOn = 0;
    g_DLogOn = 0;
    g_DecLogOn = g_ILogOn = g_RLogOn = g_PLogOn = g_TLogOn = g_VLogOn = g_DiskLogOn = 0;
    g_EngineLogOn = g_EngineDLogOn = g_CacheFileLogOn = g_CacheIndexLogOn = g_GroupListEditorLogOn = 0;
    g_SearchSessionLogOn = 0;
    g_ConnectionLogOn = g_ConnectionDetailLogOn = -1;
    g_FileArgument[0] = '\0';
    g_HaveFileArgument = false;
    gCommandLineSettings.Clear();
}

int ParseCommandLine(const char* commandLine)
{
    // The reset clears the log flags, so it must come before the log options are loaded.
    ResetSwitches();
    LoadLogOptions();
    const char* p = commandLine ? commandLine : "";
    while (*p) {
        p = SkipBlanks(p);
        if (!*p) break;
        if (*p == '-') {
            ++p;
            const SwitchDef* match = nullptr;
            for (size_t i = 0; i < kSwitchCount && !match; ++i) {
                const SwitchDef& def = kSwitchTable[i];
                if (def.arg == SwitchArgDigits) {
                    // An entry of this kind is matched by its first digit, and p stays there so
                    // that ReadNumber sees the whole number.
                    if (IsDigit(*p)) match = &def;
                } else if (MatchesNoCase(p, def.name)) {
                    match = &def;
                    p += std::strlen(def.name);
                }
            }
            if (!match) return -1;
            ApplySwitch(*match, p);
        } else if (*p == '"') {
            const char* start = ++p;
            while (*p && *p != '"') ++p;
            StoreFileArgument(start, p);
            if (*p == '"') ++p;
        } else if (EndsBareWord(*p)) {
            // Steps over a character no branch accepts; without this the loop would never end.
            ++p;
        } else {
            // Blanks do not end a bare word, so C:\My Files\a.nzb needs no quotes, but a switch
            // typed after it is read as part of the path.
            const char* start = p;
            while (*p && !EndsBareWord(*p)) ++p;
            StoreFileArgument(start, p);
        }
    }
    return 0;
}
