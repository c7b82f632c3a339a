#pragma once
// "pellwk.xml": the server list, the launch rules and the start-up switches. One document,
// gSettingsXml, holds the file's tree on the GUI thread for the whole run; whoever changes
// it saves the whole tree back.
#include <string>

#include "foundation/xml/XmlDocument.h"

extern XmlDocument gSettingsXml;

extern const char kSettingsXmlFileName[]; // "pellwk.xml"

enum SettingsXmlStatus {
    SettingsXmlLoaded,     // parsed, root element "Settings"
    SettingsXmlCreated,    // there was no file: a new one with an empty server list
    SettingsXmlParseError, // message shown; the program must end
    SettingsXmlNoRoot,     // message shown; the program must end
    SettingsXmlUnreadable, // the file exists but cannot be read: message shown, the program
                           // must end, and the file is left alone
};

// The start-up load of the settings file from folder (macros already expanded) into doc,
// which must be fresh. Shows the start-up error messages itself. The program goes on only
// after SettingsXmlLoaded or SettingsXmlCreated.
SettingsXmlStatus LoadSettingsXml(XmlDocument& doc, const std::string& folder);

// The start-up load: the folder is the product key's value "XMLFolder" (macros expanded;
// empty when missing, which leaves the bare file name), the document gSettingsXml; after a
// successful load "Settings\Switches" is applied over the command line's switches.
SettingsXmlStatus LoadSettingsXmlAtStart();

// Fills the launch rules from "Settings\Launcher" of gSettingsXml (emptying them first);
// false when the section does not exist.
bool LoadLauncherRules();
// Rewrites "Settings\Launcher" from the launch rules and saves the file; false when the
// section could not be had or the file not written (logged).
bool SaveLauncherRules();
