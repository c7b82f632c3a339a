/*
 * Loads the settings document at start-up, creates it when it is absent, and moves launch rules
 * between its tree and a replaceable rule store. The start-up load has to come before the rule
 * functions, since those work on the tree in gSettingsXml and do not read the file themselves.
 * Loading rules copies the tree's section into the store; saving empties the section, rebuilds it
 * from the store and writes the whole document.
 */
#include "foundation/settings/XmlSettingsFile.h"

#include <cstdio>

#include "foundation/AsciiCase.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/LaunchRuleRecord.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlParser.h"

XmlDocument gSettingsXml;

const char kSettingsXmlFileName[] = "pellwk.xml";

namespace {

LaunchRuleList gDefaultRules;
LaunchRuleStore* gRuleStore = nullptr;

} // namespace

// Installs the store that the rule functions use and returns the one installed before, or null, so
// that a caller can put it back. Only the pointer is kept and nothing here deletes it, so the
// store must stay alive while installed. Passing null switches back to gDefaultRules.
LaunchRuleStore* SetLaunchRuleStore(LaunchRuleStore* store)
{
    LaunchRuleStore* before = gRuleStore;
    gRuleStore = store;
    return before;
}

LaunchRuleStore& GetLaunchRuleStore() { return gRuleStore ? *gRuleStore : gDefaultRules; }

SettingsXmlStatus LoadSettingsXml(XmlDocument& doc, const std::string& folder)
{
    if (g_LogOn || g_DLogOn) DebugLog("%T: WinMain(): Loading pellwk.xml\n");
    doc.SetFolder(folder);
    doc.SetFileName(kSettingsXmlFileName);
    XmlFile file;
    if (!file.Load(doc.GetFullPath())) {
        // IsMissing holds only for the errors "file not found" and "path not found"; any other
        // failure means a file may be there.
        if (!file.IsMissing()) {
            // Locked or no access: it holds the user's servers, so it must never be replaced
            // by an empty list. Stop and let the user free the file.
            unsigned long err = file.GetLoadError();
            char text[1024];
            std::snprintf(text, sizeof text,
                          "The settings file \"%s\" exists but cannot be read (error %lu).\n"
                          "Close the program that holds it open or fix its access rights, then run Pellwick again.",
                          doc.GetFullPath().c_str(), err);
            ErrorLogPrintf("%T: LoadSettingsXml: cannot read \"%s\" (error %d)\n", doc.GetFullPath().c_str(),
                           static_cast<int>(err));
            PWMessageBox(nullptr, text, " Pellwick", MB_OK | MB_ICONERROR);
            return SettingsXmlUnreadable;
        }
        doc.FindOrCreate("Settings\\Servers\\NNTP", "", "", true);
        // The folder may not exist yet on a first start; without it nothing could be saved.
        if (!folder.empty()) Paths::CreateFolderChain((folder + "\\").c_str());
        // A failed save is only logged and the status stays SettingsXmlCreated, so the program
        // goes on with the tree it has in memory.
        if (!doc.Save())
            ErrorLogPrintf("%T: LoadSettingsXml: cannot create \"%s\"\n", doc.GetFullPath().c_str());
        return SettingsXmlCreated;
    }
    XmlParser parser;
    // Parse is given no length; the zero byte that XmlFile puts after the data marks the end of
    // the text.
    if (!parser.Parse(&doc, file.GetBuffer())) {
        int line = 0, column = 0;
        const char* lineStart = nullptr;
        parser.GetErrorPosition(line, column, lineStart);
        std::string text = "Error #" + std::to_string(parser.GetErrorNumber()) + " at line " + std::to_string(line) +
                           ", Position " + std::to_string(column) + "\nComment: " + parser.GetErrorText() +
                           "\nFix the error or rename the pellwk.xml file to run Pellwick.";
        PWMessageBox(nullptr, text.c_str(), " Pellwick - XML parser error", MB_OK | MB_ICONERROR);
        return SettingsXmlParseError;
    }
    XmlNode* root = nullptr;
    // Text that parses is not enough: the lookups elsewhere use paths that begin at "Settings", so
    // a different root would make every setting look absent.
    if (!doc.FindChild("Settings", root) || root->GetType() != XmlNode::TypeElement) {
        PWMessageBox(nullptr,
                     "The settings file must have <Settings> as the root element. Fix the error or rename the "
                     "pellwk.xml file to run Pellwick.",
                     " Pellwick", MB_OK | MB_ICONERROR);
        return SettingsXmlNoRoot;
    }
    return SettingsXmlLoaded;
}

SettingsXmlStatus LoadSettingsXmlAtStart()
{
    std::string folder;
    Registry key;
    // Without the key or the value, folder stays empty and the path is just "pellwk.xml", which
    // Windows resolves against the current directory.
    if (key.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_READ)) {
        folder = ExpandPathMacros(key.GetString("XMLFolder", "").c_str());
        key.Close();
    }
    SettingsXmlStatus status = LoadSettingsXml(gSettingsXml, folder);
    // After any other status there is no usable "Settings" tree, so the switches are left as they
    // were.
    if (status == SettingsXmlLoaded || status == SettingsXmlCreated) ApplyXmlSwitches(&gSettingsXml);
    return status;
}

bool LoadLauncherRules()
{
    LaunchRuleStore& store = GetLaunchRuleStore();
    // Cleared before the section is looked up, so a false return leaves the store empty instead of
    // holding old rules.
    store.Clear();
    XmlNode* section = gSettingsXml.FindOrCreate("Settings\\Launcher", "", "", false);
    if (!section) return false;
    for (int i = 0; i < section->GetChildCount(); ++i) {
        XmlNode* child = section->GetChild(i);
        // Comments and other elements are passed over. The name test ignores case, so "Rule", as
        // SaveLauncherRules writes it, and "rule" are both accepted.
        if (child->GetType() != XmlNode::TypeElement || !EqualNoCase(child->Name().c_str(), "rule")) continue;
        LaunchRuleRecord rule;
        rule.description = child->GetChildText("Description", "");
        rule.search = child->GetChildText("Search", "");
        rule.application = child->GetChildText("Application", "");
        rule.commandLine = child->GetChildText("CommandLine", "");
        // True only when the text converts to exactly 1; a result of 2, for instance, gives false.
        rule.completeRarsOnly = SwitchTextToInt(child->GetChildText("CompleteRARsOnly", "")) == 1;
        rule.wait = SwitchTextToInt(child->GetChildText("Wait", "")) == 1;
        store.Add(rule);
    }
    return true;
}

// Replaces the section's whole content: every child goes, including comments and elements that are
// not rules, before one element per stored rule is added. RemoveChild only detaches a node, so
// each one is deleted here.
bool SaveLauncherRules()
{
    XmlNode* section = gSettingsXml.FindOrCreate("Settings\\Launcher", "", "", true);
    if (!section) return false;
    while (section->GetChildCount() > 0) delete section->RemoveChild(section->GetChildCount() - 1);
    const LaunchRuleStore& store = GetLaunchRuleStore();
    for (int i = 0; i < store.GetCount(); ++i) {
        LaunchRuleRecord rule;
        if (!store.Get(i, rule)) continue;
        XmlNode* element = gSettingsXml.NewElement("Rule");
        // A rule that cannot be read from the store or given an element is skipped, and the others
        // are still saved.
        if (!element) continue;
        element->SetChildText("Description", rule.description);
        element->SetChildText("Search", rule.search);
        element->SetChildText("Application", rule.application);
        element->SetChildText("CommandLine", rule.commandLine);
        element->SetChildText("CompleteRARsOnly", rule.completeRarsOnly ? "1" : "0");
        element->SetChildText("Wait", rule.wait ? "1" : "0");
        section->AddChild(element);
    }
    // The tree already holds the new rules at this point. If the write fails they stay in memory,
    // and a later successful save of gSettingsXml writes them too.
    if (!gSettingsXml.Save()) {
        ErrorLogPrintf("%T: SaveLauncherRules: cannot save \"%s\"\n", gSettingsXml.GetFullPath().c_str());
        return false;
    }
    return true;
}
