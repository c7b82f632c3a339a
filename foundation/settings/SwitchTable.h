#pragma once
// The start-up switches: their process-wide values and one table that says, for every
// switch, its command-line name (matched case-insensitively by prefix, in table order),
// the argument it takes, where its value lives, and whether and how an element of the
// same purpose under "Settings\Switches" in pellwk.xml sets it. The command-line reader
// and the settings file both work from this one table.
#include <cstddef>
#include <string>

class XmlNode;

// Values of the switches that are not log switches (those live in foundation/Log.h).
// All start off, zero or empty.
struct StartupSwitches {
    int closeSubjects = 0;
    int queueListMask = 0;       // the bare digits switch
    int exitWindows = 0;
    std::string exitWindowsCommand;
    int decodeSlow = 0;
    int dynAdjust = 0;
    int tempFix = 0;
    int nothing = 0;
    int exePath = 0;
    std::string domain;
    int useAol = 0;
    int noTray = 0;
    int oldMem = 0;
    int noFont = 0;              // kept for completeness; nothing reads it
    unsigned char noFontSession = 0; // what the session windows read
    int quiet = 0;
    int close = 0;
    int multi = 0;
    int sleep = 0;
    int trace = 0;
    int time = 0;
    int llog = 0;
    int text = 0;
    int mlog = 0;
    int ltp = 0;
    int raw = 0;
    int nbs = 0;
    std::string searchString;    // "fs"
    std::string filterString;    // "ff"
    int idleClose = 0;           // "ic"
};

extern StartupSwitches gSwitches;

// What follows a switch name on the command line.
enum SwitchArg : unsigned char {
    SwitchArgNone,
    SwitchArgQuotedText,         // optional "text"; value unchanged when no quote follows
    SwitchArgOptionalQuotedText, // as above, and the switch's flag is set in either case
    SwitchArgNumber,             // optional decimal digits
    SwitchArgDigits,             // the switch is the digits themselves
    SwitchArgQNext,              // a word of digits, stored under "qnext" in the command-line settings
};

// How the element of "Settings\Switches" sets the value.
enum SwitchXmlRule : unsigned char {
    SwitchXmlNone,        // the settings file cannot set it
    SwitchXmlIsOne,       // on exactly when the text reads as the integer 1
    SwitchXmlNonZero,     // on when the text reads as any non-zero integer
    SwitchXmlNumber,      // the integer itself
    SwitchXmlText,        // the text, unchanged
    SwitchXmlExitWindows, // "1" on, "0" off, other non-empty text on with that command, empty off
};

struct SwitchDef {
    const char* name;         // command-line name ("" for the digits switch)
    SwitchArg arg;
    const char* xmlName;      // element name under "Settings\Switches" (exact case), or null
    SwitchXmlRule xmlRule;
    int xmlOrder;             // order in which the settings file applies it (1-based), 0 = never
    int* flag32;              // targets; any may be null (an accepted switch that sets nothing)
    unsigned char* flag8;
    int* number;
    std::string* text;
};

// The switches in command-line matching order.
extern const SwitchDef kSwitchTable[];
extern const size_t kSwitchCount;

// Reads a switch element's text as a decimal integer: leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits give 0.
int SwitchTextToInt(const std::string& text);

// Applies the children of "Settings\Switches" under root (the document) in the settings
// file's order; an absent element leaves its switch as it was. False when the section
// does not exist (it is never created).
bool ApplyXmlSwitches(XmlNode* root);
