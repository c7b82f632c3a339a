/*
 * Holds the start-up switch values and the table that ties each switch to its targets, and applies
 * the switches found in the settings document. ApplyXmlSwitches picks the table rows that have an
 * XML order, sorts them by it and passes the text of each element it finds to ApplyOne. ApplyOne
 * converts the text by the row's rule and writes through the row's pointers, into gSwitches or the
 * log flags. Table order serves command-line matching and xmlOrder serves the settings file, so
 * the two can be changed independently.
 */
#include "foundation/settings/SwitchTable.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "foundation/Log.h"
#include "foundation/xml/XmlNode.h"

// The table below stores addresses of these members, so this has to stay one object with static
// lifetime; a copy of it would not see what the table sets.
StartupSwitches gSwitches;

namespace {
// Short name that keeps the table rows readable; it refers to gSwitches itself, so &S.close is the
// address of the live value.
StartupSwitches& S = gSwitches;
}

// clang-format off
const SwitchDef kSwitchTable[] = {
    // name            argument                     XML element      XML rule              order  32-bit flag / 8-bit flag / number / text
    {"closesubjects", SwitchArgNone,               "closesubjects", SwitchXmlIsOne,        5, &S.closeSubjects, nullptr, nullptr, nullptr},
    {"",              SwitchArgDigits,             nullptr,         SwitchXmlNone,         0, nullptr, nullptr, &S.queueListMask, nullptr},
    {"nosetparent",   SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"threadclose",   SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"exitwindows",   SwitchArgOptionalQuotedText, "exitwindows",   SwitchXmlExitWindows, 28, &S.exitWindows, nullptr, nullptr, &S.exitWindowsCommand},
    {"DecodeSlow",    SwitchArgNone,               "DecodeSlow",    SwitchXmlNonZero,     20, &S.decodeSlow, nullptr, nullptr, nullptr},
    {"DecodeFast",    SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"dynadjust",     SwitchArgNone,               "dynadjust",     SwitchXmlIsOne,       29, &S.dynAdjust, nullptr, nullptr, nullptr},
    {"tempfix",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, &S.tempFix, nullptr, nullptr, nullptr},
    {"nothing",       SwitchArgNone,               "nothing",       SwitchXmlIsOne,       13, &S.nothing, nullptr, nullptr, nullptr},
    {"exepath",       SwitchArgNone,               "exepath",       SwitchXmlIsOne,       14, &S.exePath, nullptr, nullptr, nullptr},
    {"newdial",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"newinet",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"shclose",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"oldinet",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"altinet",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"nocolor",       SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"disklog",       SwitchArgNone,               "disklog",       SwitchXmlIsOne,        2, nullptr, &g_DiskLogOn, nullptr, nullptr},
    {"domain",        SwitchArgQuotedText,         "domain",        SwitchXmlText,        30, nullptr, nullptr, nullptr, &S.domain},
    {"UseAOL",        SwitchArgNone,               "useaol",        SwitchXmlIsOne,        3, &S.useAol, nullptr, nullptr, nullptr},
    {"notray",        SwitchArgNone,               "notray",        SwitchXmlIsOne,        6, &S.noTray, nullptr, nullptr, nullptr},
    {"OldMem",        SwitchArgNone,               "oldmem",        SwitchXmlIsOne,        4, &S.oldMem, nullptr, nullptr, nullptr},
    {"declog",        SwitchArgNone,               "declog",        SwitchXmlIsOne,       19, nullptr, &g_DecLogOn, nullptr, nullptr},
    {"nofont",        SwitchArgNone,               "nofont",        SwitchXmlIsOne,       23, &S.noFont, &S.noFontSession, nullptr, nullptr},
    {"qnext",         SwitchArgQNext,              nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"bytes",         SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"quiet",         SwitchArgNone,               "quiet",         SwitchXmlIsOne,       24, &S.quiet, nullptr, nullptr, nullptr},
    {"close",         SwitchArgNone,               "close",         SwitchXmlIsOne,       27, &S.close, nullptr, nullptr, nullptr},
    {"multi",         SwitchArgNone,               "multi",         SwitchXmlIsOne,       17, &S.multi, nullptr, nullptr, nullptr},
    {"sleep",         SwitchArgNone,               "sleep",         SwitchXmlIsOne,       26, &S.sleep, nullptr, nullptr, nullptr},
    {"trace",         SwitchArgNone,               "trace",         SwitchXmlIsOne,       16, &S.trace, nullptr, nullptr, nullptr},
    {"time",          SwitchArgNone,               nullptr,         SwitchXmlNone,         0, &S.time, nullptr, nullptr, nullptr},
    {"test",          SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"llog",          SwitchArgNone,               "llog",          SwitchXmlIsOne,       25, &S.llog, nullptr, nullptr, nullptr},
    {"dlog",          SwitchArgNone,               "dlog",          SwitchXmlIsOne,        8, &g_DLogOn, nullptr, nullptr, nullptr},
    {"ilog",          SwitchArgNone,               "ilog",          SwitchXmlIsOne,       18, nullptr, &g_ILogOn, nullptr, nullptr},
    {"tron",          SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"text",          SwitchArgNone,               "text",          SwitchXmlIsOne,       21, &S.text, nullptr, nullptr, nullptr},
    {"plog",          SwitchArgNone,               "plog",          SwitchXmlIsOne,        9, nullptr, &g_PLogOn, nullptr, nullptr},
    {"vlog",          SwitchArgNone,               "vlog",          SwitchXmlIsOne,       11, nullptr, &g_VLogOn, nullptr, nullptr},
    {"tlog",          SwitchArgNone,               "tlog",          SwitchXmlIsOne,       10, nullptr, &g_TLogOn, nullptr, nullptr},
    {"mlog",          SwitchArgNone,               nullptr,         SwitchXmlNone,         0, &S.mlog, nullptr, nullptr, nullptr},
    {"rlog",          SwitchArgNone,               "rlog",          SwitchXmlIsOne,       22, nullptr, &g_RLogOn, nullptr, nullptr},
    {"ltp",           SwitchArgNone,               "ltp",           SwitchXmlIsOne,       12, &S.ltp, nullptr, nullptr, nullptr},
    {"raw",           SwitchArgNone,               "raw",           SwitchXmlIsOne,       15, &S.raw, nullptr, nullptr, nullptr},
    {"log",           SwitchArgNone,               "log",           SwitchXmlIsOne,        7, &g_LogOn, nullptr, nullptr, nullptr},
    {"nfr",           SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
    {"nbs",           SwitchArgNone,               "nbs",           SwitchXmlIsOne,        1, &S.nbs, nullptr, nullptr, nullptr},
    {"fs",            SwitchArgQuotedText,         "fs",            SwitchXmlText,        31, nullptr, nullptr, nullptr, &S.searchString},
    {"ff",            SwitchArgQuotedText,         "ff",            SwitchXmlText,        32, nullptr, nullptr, nullptr, &S.filterString},
    {"ic",            SwitchArgNumber,             "ic",            SwitchXmlNumber,      33, nullptr, nullptr, &S.idleClose, nullptr},
    {"fr",            SwitchArgNone,               nullptr,         SwitchXmlNone,         0, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on
const size_t kSwitchCount = sizeof(kSwitchTable) / sizeof(kSwitchTable[0]);

// Text after the number is ignored, so "1", "+1", "01" and "1x" all read as 1 and turn on a
// SwitchXmlIsOne switch. An embedded NUL also ends the reading.
int SwitchTextToInt(const std::string& text)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    // Steps over one sign at most; in "--5" the second sign is not a digit, so the result is 0.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Collected as a positive number in 64 bits, so that one more digit can be added before the
    // range check without overflow.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is one above INT_MAX because that is the magnitude of INT_MIN, which
        // "-2147483648" must still reach.
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX; // saturate instead of overflowing
    }
    if (negative) value = -value;
    // Brings a capped positive value back into range: "3000000000" is held at 2147483648 above and
    // returned as 2147483647.
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

namespace {

// Writes both targets so that a switch with two, such as "nofont", cannot have them disagree. A
// row may have just one of them, as "disklog" has only the 8-bit flag, or none.
void SetFlag(const SwitchDef& def, bool on)
{
    if (def.flag32) *def.flag32 = on ? 1 : 0;
    if (def.flag8) *def.flag8 = on ? 1 : 0;
}

// The flag rules write off as well as on, so an element that is present overrides an earlier
// value: "0" or an empty text clears a flag that was already set.
void ApplyOne(const SwitchDef& def, const std::string& text)
{
    switch (def.xmlRule) {
    // Any other number turns the switch off: "2" clears "closesubjects", while under the next rule
    // it sets "DecodeSlow".
    case SwitchXmlIsOne: SetFlag(def, SwitchTextToInt(text) == 1); break;
    case SwitchXmlNonZero: SetFlag(def, SwitchTextToInt(text) != 0); break;
    case SwitchXmlNumber:
        if (def.number) *def.number = SwitchTextToInt(text);
        break;
    case SwitchXmlText:
        if (def.text) *def.text = text;
        break;
    // Compared as text and not as a number, because the element can hold a command. "00" or " 1"
    // therefore counts as a command and turns the switch on.
    case SwitchXmlExitWindows: {
        bool on = !text.empty() && text != "0";
        SetFlag(def, on);
        // Rewritten in every case so that no earlier command survives: "1" gives flag 1 and no
        // command, "0" gives flag 0 and no command, and "abc" gives flag 1 and the command "abc".
        if (def.text) *def.text = (on && text != "1") ? text : std::string();
        break;
    }
    // Rows with this rule have order 0, so ApplyXmlSwitches does not pass them here.
    case SwitchXmlNone: break;
    }
}

} // namespace

// Values are changed in place with no reset first, so what was set before this call stays unless
// an element replaces it. True means only that the section exists, even if no switch element was
// found in it.
bool ApplyXmlSwitches(XmlNode* root)
{
    if (!root) return false;
    // The last argument keeps this a pure lookup; with true, reading the switches could add an
    // empty section to the document.
    XmlNode* section = root->FindOrCreate("Settings\\Switches", "", "", false);
    if (!section) return false;
    // Pointers into the table are sorted, not the table itself. Its order matters to the command
    // line, where names match by prefix: "closesubjects" must come before "close", or the shorter
    // name would match first.
    std::vector<const SwitchDef*> order;
    for (size_t i = 0; i < kSwitchCount; ++i)
        if (kSwitchTable[i].xmlOrder > 0) order.push_back(&kSwitchTable[i]);
    // The orders in use are all different, so the result is fixed although std::sort does not keep
    // equal items in place. "nbs" with 1 comes first and "closesubjects", the first table row,
    // comes fifth. A new row needs a number of its own.
    std::sort(order.begin(), order.end(), [](const SwitchDef* a, const SwitchDef* b) { return a->xmlOrder < b->xmlOrder; });
    for (const SwitchDef* def : order) {
        XmlNode* element = nullptr;
        // Looks up xmlName and not name, since the two can differ in case, as "UseAOL" and
        // "useaol" do. An element with empty text still counts as present: it reads as 0 for flags
        // and numbers and empties a text value.
        if (section->FindChild(def->xmlName, element)) ApplyOne(*def, element->Text());
    }
    return true;
}
