// pellwk.xml: the start-up cases (missing, empty, broken, wrong root, unreadable), the
// launch-rule section, the switch section applied over the command line, and stable saves.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Log.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/LaunchRuleRecord.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/xml/XmlParser.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

#include <windows.h>

namespace {

// The exact bytes of a newly made settings file: CRLF line ends, four blanks per level, and the
// empty server list as a self-closing tag. The test compares the whole file, so a change in how
// the XML writer lays out its text shows up here.
const char kNewFile[] =
    "<?xml version=\"1.0\"?>\r\n<Settings>\r\n    <Servers>\r\n        <NNTP/>\r\n    </Servers>\r\n</Settings>\r\n";

// Uses EXPECT because the ASSERT macros can only be used in functions that return nothing. After a
// failed read the caller goes on with whatever the string holds, so its own comparison normally
// fails as well.
std::string ReadAll(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(pwtest::ReadFileBytes(path, bytes)) << path;
    return bytes;
}

// Replaces the tree in the global document: the old children are removed and deleted first,
// because parsing would otherwise start from a document that still has them. RemoveChild hands the
// node over, so the delete is needed. Folder and file name are not set here, so a test that saves
// must set them itself. A failed ASSERT leaves only this helper, not the calling test.
void ResetSettingsXml(const std::string& text)
{
    while (gSettingsXml.GetChildCount() > 0) delete gSettingsXml.RemoveChild(0);
    XmlParser parser;
    ASSERT_TRUE(parser.Parse(&gSettingsXml, text.c_str())) << parser.GetErrorText();
}

TEST(SettingsXmlStart, MissingFileIsCreatedWithAnEmptyServerList)
{
    pwtest::TempDir dir;
    pwtest::MessageBoxRecorder boxes;
    const std::string folder = dir / "Pellwick\\Data"; // not there yet either
    XmlDocument doc;
    EXPECT_EQ(SettingsXmlCreated, LoadSettingsXml(doc, folder));
    EXPECT_EQ(0u, boxes.Count());
    EXPECT_EQ(folder + "\\pellwk.xml", doc.GetFullPath());
    EXPECT_EQ(kNewFile, ReadAll(folder + "\\pellwk.xml"));

    // The file just written must be good input for the next start: this time the status is loaded,
    // not created. With false as its last argument FindOrCreate only looks, so the node found must
    // have come from the file.
    XmlDocument again;
    EXPECT_EQ(SettingsXmlLoaded, LoadSettingsXml(again, folder));
    EXPECT_NE(nullptr, again.FindOrCreate("Settings/Servers/NNTP", "", "", false));
}

// One bad file and what the user must see for it. The bytes are a plain C string, so a case cannot
// contain a zero byte.
struct BadFileCase {
    const char* name;
    const char* bytes;
    SettingsXmlStatus status;
    const char* caption;
    const char* text;
};

TEST(SettingsXmlStart, BrokenFilesStopWithTheirMessageAndAreLeftAlone)
{
    // Lines and positions count from 1. In "  <A>x</B>" the two blanks are 1 and 2, "<A>" is 3 to
    // 5, "x" is 6 and "</B>" is 7 to 10, so the mismatch is reported at 10, the closing bracket.
    // The last two cases parse without error but have the wrong root: the name is compared with
    // its case, and a Settings element further down does not count. The captions really start with
    // a blank.
    const BadFileCase cases[] = {
        {"empty", "", SettingsXmlParseError, " Pellwick - XML parser error",
         "Error #1 at line 1, Position 1\nComment: Document must have at least one element.\n"
         "Fix the error or rename the pellwk.xml file to run Pellwick."},
        {"broken", "<Settings>\r\n  <A>x</B>\r\n</Settings>", SettingsXmlParseError, " Pellwick - XML parser error",
         "Error #42 at line 2, Position 10\nComment: End Tag mismatch. Was expecting \"A\"\n"
         "Fix the error or rename the pellwk.xml file to run Pellwick."},
        {"lowercase root", "<settings/>", SettingsXmlNoRoot, " Pellwick",
         "The settings file must have <Settings> as the root element. Fix the error or rename the pellwk.xml file "
         "to run Pellwick."},
        {"other root", "<?xml version=\"1.0\"?><!-- c --><Config><Settings/></Config>", SettingsXmlNoRoot, " Pellwick",
         "The settings file must have <Settings> as the root element. Fix the error or rename the pellwk.xml file "
         "to run Pellwick."},
    };
    for (const BadFileCase& c : cases) {
        // Each case gets a folder of its own, so no file is left over from the case before.
        pwtest::TempDir dir;
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pellwk.xml", c.bytes));
        pwtest::MessageBoxRecorder boxes;
        XmlDocument doc;
        EXPECT_EQ(c.status, LoadSettingsXml(doc, dir.Path())) << c.name;
        // An ASSERT, since the next line reads the first box and there must be one.
        ASSERT_EQ(1u, boxes.Count()) << c.name;
        auto box = boxes.Boxes()[0];
        EXPECT_EQ(nullptr, box.owner);
        EXPECT_EQ(c.caption, box.caption) << c.name;
        EXPECT_EQ(c.text, box.text) << c.name;
        // The type also carries the button bits, so only the icon part is compared.
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.type & MB_ICONMASK);
        // The user is told to fix or rename the file, so its bytes must still be there after the
        // message.
        EXPECT_EQ(c.bytes, ReadAll(dir / "pellwk.xml")) << c.name;
    }
}

// A file that exists but cannot be opened must not be taken for a missing one. Otherwise the start
// would write the empty default over the user's server list.
TEST(SettingsXmlStart, UnreadableFileIsNeverReplaced)
{
    pwtest::TempDir dir;
    const std::string path = dir / "pellwk.xml";
    const std::string content = "<Settings><Servers><NNTP><Server><Name>mine</Name></Server></NNTP></Servers></Settings>";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, content));
    // Held open by someone else with no sharing: it exists, but cannot be read.
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null. Without the lock the load
    // would simply succeed and the test would show nothing.
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    pwtest::MessageBoxRecorder boxes;
    XmlDocument doc;
    EXPECT_EQ(SettingsXmlUnreadable, LoadSettingsXml(doc, dir.Path()));
    // The handle shares nothing, so it has to be closed before ReadAll can open the file.
    CloseHandle(lock);
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_NE(std::string::npos, boxes.Boxes()[0].text.find("cannot be read"));
    EXPECT_EQ(content, ReadAll(path));
    // The failed load leaves no tree behind, not even the default one.
    EXPECT_EQ(0, doc.GetChildCount());
}

// The whole start-up path: the folder comes from the XMLFolder value under the configuration key,
// the file goes into the global document, and its Switches section ends up in gSwitches. Key path,
// document and switches are all global, so the test sets each of them up before the load.
TEST(SettingsXmlStart, FolderFromTheProductKeyAndSwitchesApplied)
{
    pwtest::TempDir dir;
    const char* savedKey = gConfigKeyPath;
    // Points the loader at a key of the test's own, so the user's real settings key is neither
    // read nor changed.
    gConfigKeyPath = "Software\\PellwickTests\\XmlSettingsStart";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, gConfigKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    // The size of a REG_SZ value includes its terminating zero, hence the + 1.
    RegSetValueExA(key, "XMLFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.Path().c_str()),
                   static_cast<DWORD>(dir.Path().size() + 1));
    RegCloseKey(key);
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pellwk.xml",
                                       "<Settings><Switches><quiet>1</quiet><ic>12</ic></Switches></Settings>"));
    while (gSettingsXml.GetChildCount() > 0) delete gSettingsXml.RemoveChild(0);
    // Starts from the defaults, so that quiet 1 and idle close 12 can only come from the file.
    gSwitches = StartupSwitches();
    pwtest::MessageBoxRecorder boxes;
    EXPECT_EQ(SettingsXmlLoaded, LoadSettingsXmlAtStart());
    EXPECT_EQ(dir / "pellwk.xml", gSettingsXml.GetFullPath());
    EXPECT_EQ(1, gSwitches.quiet);
    EXPECT_EQ(12, gSwitches.idleClose);
    EXPECT_EQ(0u, boxes.Count());
    gSwitches = StartupSwitches();
    // The key must be deleted while gConfigKeyPath still names the test key. If the saved path
    // were put back first, this call would go to the product's own key.
    RegDeleteKeyA(HKEY_CURRENT_USER, gConfigKeyPath);
    gConfigKeyPath = savedKey;
}

// ---- launch rules ----
TEST(SettingsXmlLauncher, LoadsRulesByNameInAnyCaseAndSavesOnlyRules)
{
    pwtest::TempDir dir;
    // Three of the five children count as rules: "rule", "Rule" and "RULE". "Rules" and "xRule" do
    // not, since the whole name has to match. The flags are read as numbers and only 1 means true:
    // "  1x" gives 1, while "2", "yes" and an empty element give false.
    ResetSettingsXml(
        "<Settings><Launcher>"
        "<rule><Description>one</Description><Search>mp3</Search><Application>a.exe</Application>"
        "<CommandLine>\"$(Path)\"</CommandLine><CompleteRARsOnly>1</CompleteRARsOnly><Wait>  1x</Wait></rule>"
        "<Rules><Description>plural</Description></Rules>"
        "<Rule><Wait>2</Wait><CompleteRARsOnly>yes</CompleteRARsOnly></Rule>"
        "<xRule/>"
        "<RULE><Description>three</Description><CompleteRARsOnly></CompleteRARsOnly></RULE>"
        "</Launcher></Settings>");
    gSettingsXml.SetFolder(dir.Path());
    gSettingsXml.SetFileName("pellwk.xml");
    LaunchRuleStore& rules = GetLaunchRuleStore();
    ASSERT_TRUE(LoadLauncherRules());
    ASSERT_EQ(3, rules.GetCount());
    LaunchRuleRecord r;
    ASSERT_TRUE(rules.Get(0, r));
    EXPECT_EQ("one", r.description);
    EXPECT_EQ("mp3", r.search);
    EXPECT_EQ("a.exe", r.application);
    EXPECT_EQ("\"$(Path)\"", r.commandLine);
    EXPECT_TRUE(r.completeRarsOnly);
    EXPECT_TRUE(r.wait);
    // The same record is used for each Get, so fields that are absent in the second rule must be
    // cleared. Otherwise "one" and "mp3" from the first rule would still be there.
    ASSERT_TRUE(rules.Get(1, r));
    EXPECT_EQ("", r.description);
    EXPECT_EQ("", r.search); // an empty expression: loads, saves, matches nothing
    EXPECT_FALSE(r.completeRarsOnly);
    EXPECT_FALSE(r.wait);
    ASSERT_TRUE(rules.Get(2, r));
    EXPECT_EQ("three", r.description);
    EXPECT_FALSE(r.completeRarsOnly);

    ASSERT_TRUE(SaveLauncherRules());
    const std::string first = ReadAll(dir / "pellwk.xml");
    XmlNode* section = gSettingsXml.FindOrCreate("Settings/Launcher", "", "", false);
    // Saving rewrites the section from the store. The two elements that were not rules are gone,
    // and the three that were now have the one spelling "Rule".
    ASSERT_EQ(3, section->GetChildCount());
    for (int i = 0; i < 3; ++i) EXPECT_EQ("Rule", section->GetChild(i)->GetName());
    EXPECT_EQ("three", section->GetChild(2)->GetChildText("Description", ""));
    // The file had 2 here. It was loaded as false, and false is written as 0, so the original text
    // is not kept.
    EXPECT_EQ("0", section->GetChild(1)->GetChildText("Wait", ""));

    // Saving twice in a row, also after loading back what was saved, gives the same bytes.
    ASSERT_TRUE(SaveLauncherRules());
    EXPECT_EQ(first, ReadAll(dir / "pellwk.xml"));
    ResetSettingsXml(first);
    ASSERT_TRUE(LoadLauncherRules());
    ASSERT_TRUE(SaveLauncherRules());
    EXPECT_EQ(first, ReadAll(dir / "pellwk.xml"));
    // Four blanks per level: Launcher has 4, Rule 8 and Description 12.
    EXPECT_NE(std::string::npos,
              first.find("    <Launcher>\r\n        <Rule>\r\n            <Description>one</Description>\r\n"));
}

// A rule is put in first, so the count of 0 shows that the load empties the store even though it
// returns false for the absent section.
TEST(SettingsXmlLauncher, MissingSectionEmptiesTheRules)
{
    ResetSettingsXml("<Settings/>");
    GetLaunchRuleStore().Add(LaunchRuleRecord());
    EXPECT_FALSE(LoadLauncherRules());
    EXPECT_EQ(0, GetLaunchRuleStore().GetCount());
}

TEST(SettingsXmlLauncher, RegisteredStoreIsUsed)
{
    class Store : public LaunchRuleList {
    public:
        bool Get(int index, LaunchRuleRecord& rule) const override
        {
            // The count still includes slot 0, but Get fails for it. This gives the save a store
            // whose count is higher than the number of rules it can deliver.
            return index != 0 && LaunchRuleList::Get(index, rule); // slot 0 is empty
        }
    } store;
    // The global pointer now refers to a local object. The former store must be put back before
    // this function ends, or later users would follow a dangling pointer.
    LaunchRuleStore* before = SetLaunchRuleStore(&store);
    pwtest::TempDir dir;
    ResetSettingsXml("<Settings><Launcher><Rule/><Rule><Description>b</Description></Rule></Launcher></Settings>");
    gSettingsXml.SetFolder(dir.Path());
    ASSERT_TRUE(LoadLauncherRules());
    EXPECT_EQ(2, store.GetCount());
    ASSERT_TRUE(SaveLauncherRules());
    XmlNode* section = gSettingsXml.FindOrCreate("Settings/Launcher", "", "", false);
    // Two slots are counted and one is written: the save skips a slot whose Get fails instead of
    // writing an empty rule for it.
    ASSERT_EQ(1, section->GetChildCount());
    EXPECT_EQ("b", section->GetChild(0)->GetChildText("Description", ""));
    SetLaunchRuleStore(before);
}

// ---- switches ----
TEST(SwitchTable, EveryXmlSwitchAppearsOnceInItsOrder)
{
    // The expected XML names in order, 33 of them. An entry's xmlOrder counts from 1, so "nbs" has
    // 1 and "ic" has 33.
    const char* order[] = {"nbs", "disklog", "useaol", "oldmem", "closesubjects", "notray", "log", "dlog", "plog",
                           "tlog", "vlog", "ltp", "nothing", "exepath", "raw", "trace", "multi", "ilog", "declog",
                           "DecodeSlow", "text", "rlog", "nofont", "quiet", "llog", "sleep", "close", "exitwindows",
                           "dynadjust", "domain", "fs", "ff", "ic"};
    const size_t n = sizeof(order) / sizeof(order[0]);
    size_t xmlCount = 0;
    for (size_t i = 0; i < kSwitchCount; ++i) {
        const SwitchDef& d = kSwitchTable[i];
        // An xmlOrder of 0 marks a switch that has no place in the XML section.
        if (!d.xmlOrder) continue;
        ++xmlCount;
        // Both bounds are ASSERTs because the value is used as an index just below; outside 1 to
        // 33 it would read past the array.
        ASSERT_GE(d.xmlOrder, 1);
        ASSERT_LE(static_cast<size_t>(d.xmlOrder), n);
        EXPECT_STREQ(order[d.xmlOrder - 1], d.xmlName);
        // At least one target must be set, otherwise the value from the file would have nowhere to
        // go.
        EXPECT_TRUE(d.flag32 || d.flag8 || d.number || d.text) << d.name;
    }
    EXPECT_EQ(n, xmlCount);
    // Of the 52 entries 33 have an XML place, which leaves 19 without one. A switch added to the
    // table has to be counted here too.
    EXPECT_EQ(52u, kSwitchCount);
    EXPECT_STREQ("closesubjects", kSwitchTable[0].name);
    EXPECT_EQ(SwitchArgDigits, kSwitchTable[1].arg);
    EXPECT_STREQ("fr", kSwitchTable[kSwitchCount - 1].name);
}

TEST(SwitchTable, TextToInt)
{
    // Leading blanks are skipped, reading stops at the first character that is not a digit, and
    // text without digits gives 0. A number that is too large is held at INT_MAX instead of
    // wrapping round.
    struct { const char* text; int value; } cases[] = {
        {"1", 1}, {"  1", 1}, {"1abc", 1}, {"", 0}, {"yes", 0}, {"-5", -5}, {"+7", 7}, {"99999999999", INT_MAX}};
    for (auto& c : cases) EXPECT_EQ(c.value, SwitchTextToInt(c.text)) << c.text;
}

TEST(SwitchTable, XmlSectionOverridesCommandLineOnlyWhenPresent)
{
    gSwitches = StartupSwitches();
    g_LogOn = 1; // as if the command line had said -log
    gSwitches.sleep = 1;
    gSwitches.exitWindows = 1;
    gSwitches.exitWindowsCommand = "old";
    g_ILogOn = 1;

    XmlDocument doc;
    XmlParser parser;
    // Most values here differ from what was set above, so it shows whether the section was
    // applied: log and sleep go from 1 to 0, while ilog is left out on purpose.
    ASSERT_TRUE(parser.Parse(&doc, "<Settings><Switches>"
                                   "<log>0</log><sleep>0</sleep><DecodeSlow>2</DecodeSlow><trace>2</trace>"
                                   "<nofont>1</nofont><ic> 30s</ic><fs>mp3 or wav</fs><domain></domain>"
                                   "<exitwindows>1</exitwindows><Multi>1</Multi><useaol>1</useaol><dlog>1</dlog>"
                                   "</Switches></Settings>"));
    ASSERT_TRUE(ApplyXmlSwitches(&doc));
    EXPECT_EQ(0, g_LogOn);
    EXPECT_EQ(1, g_DLogOn);
    EXPECT_EQ(1, g_ILogOn); // absent: the command line's choice stays
    EXPECT_EQ(0, gSwitches.sleep);
    // The text was 2, and it is stored as 1. The same 2 leaves trace at 0, so the two switches do
    // not treat numbers other than 0 and 1 alike.
    EXPECT_EQ(1, gSwitches.decodeSlow);
    EXPECT_EQ(0, gSwitches.trace);
    EXPECT_EQ(1, gSwitches.noFont);
    // The one nofont element sets two fields.
    EXPECT_EQ(1, gSwitches.noFontSession);
    EXPECT_EQ(30, gSwitches.idleClose);
    EXPECT_EQ("mp3 or wav", gSwitches.searchString);
    EXPECT_EQ("", gSwitches.domain);
    EXPECT_EQ(1, gSwitches.exitWindows);
    // "1" turns the switch on without a command, and the "old" one from before must not survive.
    EXPECT_EQ("", gSwitches.exitWindowsCommand);
    EXPECT_EQ(0, gSwitches.multi); // names are exact: "Multi" is not "multi"
    EXPECT_EQ(1, gSwitches.useAol);

    // "1" means on without a command, "0" and an empty element mean off, and other text means on
    // with that text as the command.
    struct { const char* text; int on; const char* command; } exits[] = {
        {"1", 1, ""}, {"0", 0, ""}, {"", 0, ""}, {"shutdown.exe -s", 1, "shutdown.exe -s"}};
    for (auto& e : exits) {
        // Set back in each round to on with a command, so that both switching off and clearing the
        // command can be seen.
        gSwitches.exitWindows = 1;
        gSwitches.exitWindowsCommand = "before";
        XmlDocument d;
        d.SetChildText("Settings/Switches/exitwindows", e.text);
        ASSERT_TRUE(ApplyXmlSwitches(&d));
        EXPECT_EQ(e.on, gSwitches.exitWindows) << e.text;
        EXPECT_EQ(e.command, gSwitches.exitWindowsCommand) << e.text;
    }

    XmlDocument none;
    none.SetChildText("Settings/Other", "1");
    EXPECT_FALSE(ApplyXmlSwitches(&none));
    // The lookup must not have left an empty Switches element in the document, since it would then
    // be written with the next save.
    EXPECT_EQ(nullptr, none.FindOrCreate("Settings/Switches", "", "", false));
    // The log flags are separate globals that resetting gSwitches does not reach, so they are
    // cleared one by one for the tests that follow.
    g_LogOn = g_DLogOn = 0;
    g_ILogOn = 0;
    gSwitches = StartupSwitches();
}

} // namespace
