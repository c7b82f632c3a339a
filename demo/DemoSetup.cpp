// The demo's set-up tool: writes the files pellwk.exe reads with the program's own code,
// so they always match what it expects, and watches a run for dialogs nobody answers.
//   pw_demo_setup list PATH GROUP...            a group list of the groups, each read from
//                                               its first article
//   pw_demo_setup show-list PATH                prints "GROUP NEXT SCANNED DOWNLOADED" lines
//   pw_demo_setup server                        the product key's news server as the server
//                                               element of pellwk.xml (in "XMLFolder")
//   pw_demo_setup rule DESCRIPTION SEARCH APPLICATION COMMANDLINE
//                                               appends a launch rule to pellwk.xml
//   pw_demo_setup watch OUTFILE                 until ended: the first visible dialog box
//                                               (title and texts) goes to OUTFILE
//   pw_demo_setup close                         asks the running program's main window to
//                                               close, as its system menu would
// Runs in the demo's own Wine prefix; the product key is the one pellwk.exe uses.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/MainWindow.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/LaunchRuleRecord.h"
#include "foundation/settings/RegistryToXml.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "headers/GroupList.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: pw_demo_setup list PATH GROUP... | show-list PATH | server | "
                         "rule DESCRIPTION SEARCH APPLICATION COMMANDLINE | watch OUTFILE | close\n");
    return 2;
}

int WriteList(int argc, char** argv)
{
    CGroupList list;
    for (int i = 3; i < argc; ++i)
        list.Add(new CGroup(argv[i], 0, "", "", "", ""));
    if (!list.Save(argv[2], CGroupList::kCommitLeaveUnchanged)) {
        std::fprintf(stderr, "pw_demo_setup: cannot write the group list \"%s\"\n", argv[2]);
        return 1;
    }
    return 0;
}

int ShowList(const char* path)
{
    CGroupList list;
    if (list.Load(path, false) != DataFileStatus::Read) {
        std::fprintf(stderr, "pw_demo_setup: cannot read the group list \"%s\"\n", path);
        return 1;
    }
    for (CGroup* g = list.GetHead(); g; g = g->m_next)
        std::printf("%s %llu %llu %llu\n", g->GetName(), static_cast<unsigned long long>(g->m_nextArticle.Value()),
                    static_cast<unsigned long long>(g->m_highestScanned.Value()),
                    static_cast<unsigned long long>(g->m_highestDownloaded.Value()));
    return 0;
}

// The settings record and pellwk.xml as the program loads them at start.
bool LoadSettings()
{
    NewLoadConfig();
    SettingsXmlStatus status = LoadSettingsXmlAtStart();
    if (status != SettingsXmlLoaded && status != SettingsXmlCreated) {
        std::fprintf(stderr, "pw_demo_setup: the settings file cannot be loaded\n");
        return false;
    }
    return true;
}

int WriteServer()
{
    if (!LoadSettings()) return 1;
    RegistryToXml();
    // RegistryToXml reports nothing: without the server element, or with the file unsaved,
    // the program would start with the set-up wizard instead of the demo.
    std::string name = NullToEmpty(GetNewsServer());
    XmlNode* servers = gSettingsXml.FindOrCreate("Settings\\Servers\\NNTP", "", "", false);
    XmlNode* server = nullptr;
    if (name.empty() || !servers || !servers->HasChildWhere("Server", "Name", name, server) || !gSettingsXml.Save()) {
        std::fprintf(stderr, "pw_demo_setup: the news server could not be written to the settings file\n");
        return 1;
    }
    return 0;
}

int AddRule(char** argv)
{
    if (!LoadSettings()) return 1;
    LoadLauncherRules();
    LaunchRuleRecord rule;
    rule.description = argv[2];
    rule.search = argv[3];
    rule.application = argv[4];
    rule.commandLine = argv[5];
    GetLaunchRuleStore().Add(rule);
    if (!SaveLauncherRules() || !gSettingsXml.Save()) {
        std::fprintf(stderr, "pw_demo_setup: cannot save the launch rule\n");
        return 1;
    }
    return 0;
}

BOOL CALLBACK CollectText(HWND child, LPARAM out)
{
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    if (*text) *reinterpret_cast<std::string*>(out) += std::string(text) + "\n";
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM out)
{
    char cls[64] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

int Watch(const char* outFile)
{
    for (;;) {
        HWND dialog = nullptr;
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog) {
            char title[512] = {};
            GetWindowTextA(dialog, title, sizeof title);
            std::string text = std::string(title) + "\n";
            EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&text));
            FILE* f = std::fopen(outFile, "wb");
            if (f) {
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
            }
            return 1;
        }
        Sleep(250);
    }
}

int CloseProgram()
{
    HWND main = FindWindowA(PW_MAIN_WINDOW_CLASS, nullptr);
    if (!main) return 1;
    PostMessageA(main, WM_CLOSE, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    if (cmd == "list" && argc >= 4) return WriteList(argc, argv);
    if (cmd == "show-list" && argc == 3) return ShowList(argv[2]);
    if (cmd == "server" && argc == 2) return WriteServer();
    if (cmd == "rule" && argc == 6) return AddRule(argv);
    if (cmd == "watch" && argc == 3) return Watch(argv[2]);
    if (cmd == "close" && argc == 2) return CloseProgram();
    return Usage();
}
