// The command line and the switches of pellwk.xml: matching order, prefixes, arguments,
// the file argument and which source wins.
#include <gtest/gtest.h>

#include <string>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlParser.h"
#include "support/TestConfigKey.h"

namespace {

// One command line with its expected outcome. The file is null for "no file argument", which
// differs from the empty name that a pair of quotes gives.
struct Case {
    const char* line;
    int result;
    const char* file;   // expected file argument, null = none
    const char* check;  // which switch to look at
    int value;
};

// Maps a short name to the global it stands for, so that the tables below can name what they
// check.
int Value(const char* what)
{
    std::string w = what;
    if (w == "log") return g_LogOn;
    if (w == "closesubjects") return gSwitches.closeSubjects;
    if (w == "close") return gSwitches.close;
    if (w == "mask") return gSwitches.queueListMask;
    if (w == "ic") return gSwitches.idleClose;
    if (w == "exitwindows") return gSwitches.exitWindows;
    if (w == "sleep") return gSwitches.sleep;
    // Packs two flags into one number: 11 means that both are set.
    if (w == "nofont") return gSwitches.noFont * 10 + gSwitches.noFontSession;
    if (w == "none") return 0;
    // A value no row expects, so a misspelt name in a table fails instead of passing.
    return -99;
}

// gtest builds a new fixture, and with it a new key, for each test.
class CommandLine : public ::testing::Test {
protected:
    // The registry log options are read first; a key of the test's own keeps them off.
    pwtest::TestConfigKey key;
};

TEST_F(CommandLine, SwitchTable)
{
    // The rows share one process, and some expect log 0 after others have set it, so they also
    // prove that each parse starts from cleared switches. "-closes" shows the matching:
    // "closesubjects" is not complete, so "close" is taken and the remaining "s" becomes the file.
    // An unquoted file takes the rest of the line, "-log" included, while a quoted one ends at its
    // quote and lets "-log" be read. "-sleep -" fails, yet the switch before the error stays set.
    const Case cases[] = {
        {"", 0, nullptr, "log", 0},
        {"-LOG", 0, nullptr, "log", 1},
        {"-log", 0, nullptr, "log", 1},
        {"-logs", 0, "s", "log", 1},
        {"-closesubjects", 0, nullptr, "closesubjects", 1},
        {"-closes", 0, "s", "close", 1},
        {"-closes", 0, "s", "closesubjects", 0},
        {"-3", 0, nullptr, "mask", 3},
        {"-3x", 0, "x", "mask", 3},
        {"-ic 25", 0, nullptr, "ic", 25},
        {"-ic x", 0, "x", "ic", 0},
        {"-exitwindows", 0, nullptr, "exitwindows", 1},
        {"-nofont", 0, nullptr, "nofont", 11},
        {"-xyz", -1, nullptr, "none", 0},
        {"-sleep -", -1, nullptr, "sleep", 1},
        {"-sleep   ", 0, nullptr, "sleep", 1},
        {"C:\\Lists\\My list.lst", 0, "C:\\Lists\\My list.lst", "none", 0},
        {"C:\\a.lst -log", 0, "C:\\a.lst -log", "log", 0},
        {"\"C:\\b c.nzb\" -log", 0, "C:\\b c.nzb", "log", 1},
        {"\"\"", 0, "", "none", 0},
        {"\"open", 0, "open", "none", 0},
        {"first second|third", 0, "third", "none", 0},
        {"a.lst b.nzb", 0, "a.lst b.nzb", "none", 0},
    };
    for (const Case& c : cases) {
        // Names the failing row, as all rows report from the same lines.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseCommandLine(c.line), c.result);
        if (c.file) {
            EXPECT_TRUE(g_HaveFileArgument);
            EXPECT_STREQ(g_FileArgument, c.file);
        } else {
            EXPECT_FALSE(g_HaveFileArgument);
        }
        EXPECT_EQ(Value(c.check), c.value);
    }
}

TEST_F(CommandLine, QuotedTextArguments)
{
    // Four text switches in a row show that each stops at its closing quote and leaves the next
    // switch readable.
    ASSERT_EQ(ParseCommandLine("-fs \"mp3 or wav\" -ff \"x\" -domain \"dom\" -exitwindows \"shutdown.bat\""), 0);
    EXPECT_EQ(gSwitches.searchString, "mp3 or wav");
    EXPECT_EQ(gSwitches.filterString, "x");
    EXPECT_EQ(gSwitches.domain, "dom");
    EXPECT_EQ(gSwitches.exitWindows, 1);
    EXPECT_EQ(gSwitches.exitWindowsCommand, "shutdown.bat");
    // A text switch without a quote leaves its value and the word becomes the file.
    ASSERT_EQ(ParseCommandLine("-fs mp3"), 0);
    EXPECT_EQ(gSwitches.searchString, "");
    EXPECT_STREQ(g_FileArgument, "mp3");
}

TEST_F(CommandLine, QNextStoresOnlyANumberWord)
{
    std::string value;
    ASSERT_EQ(ParseCommandLine("-qnext 5"), 0);
    EXPECT_TRUE(gCommandLineSettings.Find("qnext", value));
    EXPECT_EQ(value, "5");
    EXPECT_FALSE(g_HaveFileArgument);
    ASSERT_EQ(ParseCommandLine("-qnext x"), 0);
    // The 5 stored by the first parse must be gone, so the settings are emptied on each parse,
    // too.
    EXPECT_FALSE(gCommandLineSettings.Find("qnext", value));
    EXPECT_STREQ(g_FileArgument, "x");
}

TEST_F(CommandLine, FileArgumentIsCutAt260Characters)
{
    // One character over the limit, the shortest name that shows the cut.
    std::string longName(261, 'a');
    ASSERT_EQ(ParseCommandLine(longName.c_str()), 0);
    EXPECT_EQ(std::string(g_FileArgument), std::string(260, 'a'));
    // The quoted form is checked on its own, and must be cut at the same length.
    ASSERT_EQ(ParseCommandLine(("\"" + longName + "\"").c_str()), 0);
    EXPECT_EQ(std::string(g_FileArgument), std::string(260, 'a'));
}

TEST_F(CommandLine, EveryTableNameIsAccepted)
{
    for (size_t i = 0; i < kSwitchCount; ++i) {
        const SwitchDef& def = kSwitchTable[i];
        // The table entry without a name stands for the numeric switch, so it is tried with a
        // number.
        std::string word = def.name[0] ? std::string("-") + def.name : "-7";
        SCOPED_TRACE(word);
        EXPECT_EQ(ParseCommandLine(word.c_str()), 0);
    }
}

TEST_F(CommandLine, RegistryLogOptionsAreOnlyTurnedOn)
{
    // The command line stays empty, so only the registry value can have turned the log on.
    key.SetDword("LogOption", 1);
    ASSERT_EQ(ParseCommandLine(""), 0);
    EXPECT_EQ(g_LogOn, 1);
}

// The settings file overrides the command line where its element exists, both ways.
TEST_F(CommandLine, XmlSwitchesAgainstTheCommandLine)
{
    // The rows cover an element that turns a switch off, one that turns it on, and one that is
    // absent or concerns another switch and so leaves the command line's value. "<log>2</log>"
    // gives 0, " -7x" is read as -7, and a command text in exitwindows counts as on.
    struct XmlCase {
        const char* line;
        const char* xml;
        const char* check;
        int value;
    } cases[] = {
        {"-sleep", "<sleep>0</sleep>", "sleep", 0},
        {"", "<sleep>1</sleep>", "sleep", 1},
        {"-sleep", "<log>1</log>", "sleep", 1},
        {"", "<log>1</log>", "log", 1},
        {"-log", "<log>2</log>", "log", 0},
        {"-ic 5", "<ic> -7x</ic>", "ic", -7},
        {"-exitwindows", "<exitwindows>0</exitwindows>", "exitwindows", 0},
        {"", "<exitwindows>run.bat</exitwindows>", "exitwindows", 1},
        {"", "<nofont>1</nofont>", "nofont", 11},
        {"-log", "", "log", 1},
    };
    for (const XmlCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.xml);
        // The command line has to be parsed first, since parsing resets the switches and would
        // wipe what the settings file had set.
        ASSERT_EQ(ParseCommandLine(c.line), 0);
        XmlDocument doc;
        XmlParser parser;
        std::string text = std::string("<Settings><Switches>") + c.xml + "</Switches></Settings>";
        ASSERT_TRUE(parser.Parse(&doc, text.c_str()));
        // True is expected even for the row whose Switches element is empty.
        EXPECT_TRUE(ApplyXmlSwitches(&doc));
        EXPECT_EQ(Value(c.check), c.value);
    }
}

} // namespace
