// The test plug-in: written only from app/plugins/pwplugin.h, as an outside author would.
// Every call is logged with its arguments to tp.log in the DLL's own folder. OnSettings
// runs tp.script from that folder, one message per line, and logs each result and the
// status value. PW_TP_MODE (or tp.mode) picks a variant: "throw" (OnViewFile throws), "true"
// (OnViewFile returns true), "av" (OnSettings and OnViewFile write through a null
// pointer). Built with TP_NO_EXPORTS it has no exports at all.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/plugins/pwplugin.h"

namespace {

// Set in DllMain before anything is logged. While it is null, GetModuleFileNameA would name the
// running program instead, and the files would be looked for in the program's folder.
HMODULE gSelf = nullptr;

// Keeps the trailing separator, so callers append a file name directly: "C:\p\tp.dll" gives
// "C:\p\". Without any separator the result is empty and the names become relative to the current
// directory.
std::string OwnFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(gSelf, path, MAX_PATH);
    std::string p = path;
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

void Log(const std::string& line)
{
    // Opened and closed for each line, so what was logged before a deliberate crash or throw is
    // already in the file, and a test can read it while the program runs. The binary mode keeps
    // line ends as a bare line feed.
    FILE* f = std::fopen((OwnFolder() + "tp.log").c_str(), "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

#ifndef TP_NO_EXPORTS
// OnStart fills both from the start record. Every message goes through them, so no script line can
// work before OnStart has accepted its record.
HWND gMain = nullptr;
UINT gId = 0;

// The process's environment as it is now (the C run-time's copy is taken at start).
std::string Env(const char* name)
{
    char value[256] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // The call returns 0 for a missing variable and the needed size for one that does not fit, so
    // both come back as an empty string. The longest value that passes has 255 characters.
    return n > 0 && n < sizeof value ? value : "";
}

// The variant: PW_TP_MODE, or else the first line of tp.mode in the DLL's own folder, which a
// test can change while the program runs.
std::string Mode()
{
    std::string mode = Env("PW_TP_MODE");
    if (!mode.empty()) return mode;
    // A missing file leaves mode empty, which selects the ordinary behaviour.
    std::ifstream file(OwnFolder() + "tp.mode");
    std::getline(file, mode);
    if (!mode.empty() && mode.back() == '\r') mode.pop_back();
    return mode;
}

// Keeps a null pointer apart from an empty string in the log: NULL without quotes against "".
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("NULL"); }

// Splits a script line into words; "quoted words" keep their blanks (without the quotes).
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        // Reached when the line ends in blanks; without it an empty last word would be added.
        if (i >= line.size()) break;
        std::string w;
        // A quote counts only at the start of a word. search="a b" therefore falls into two words,
        // while "search=a b" in quotes stays one and gives the key search the value a b.
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            // A missing closing quote takes the rest of the line. The index then moves one past
            // the end, which the loop condition accepts as finished.
            if (end == std::string::npos) end = line.size();
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
            w = line.substr(i, end - i);
            i = end;
        }
        out.push_back(w);
    }
    return out;
}

// SendMessageA returns only after the window has handled the message, which lets callers pass
// pointers to their own local records and strings.
LRESULT Send(UINT msg, WPARAM w, LPARAM l) { return SendMessageA(gMain, msg, w, l); }

// key=value words of a search record.
struct SearchWords {
    PWPluginSearchInfo info = {};
    std::string list, search, filter;
    bool nullRecord = false;
};

// Reads the words from index from onward. A word without an equals sign is the group list's name,
// and the last one wins; unknown keys are passed over.
void ParseSearch(const std::vector<std::string>& w, size_t from, SearchWords& s)
{
    for (size_t i = from; i < w.size(); ++i) {
        const std::string& word = w[i];
        // Only the first equals sign splits, so search=a=b gives the value a=b.
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            if (word == "NULLRECORD") s.nullRecord = true;
            else s.list = word;
            continue;
        }
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        // Base 0 takes the usual prefixes: 0x10 is 16 and 010 is 8. Text values yield a number
        // too, but their keys do not use it.
        long long n = std::strtoll(value.c_str(), nullptr, 0);
        if (key == "flags") s.info.flags = static_cast<uint32_t>(n);
        else if (key == "search") s.search = value;
        else if (key == "filter") s.filter = value;
        else if (key == "refresh") s.info.refreshOnOpen = static_cast<uint8_t>(n);
        else if (key == "auto") s.info.autoSearch = static_cast<uint8_t>(n);
        else if (key == "unattended") s.info.unattended = static_cast<uint8_t>(n);
        else if (key == "hangup") s.info.hangUp = static_cast<uint8_t>(n);
        else if (key == "autonext") s.info.autoNext = static_cast<uint8_t>(n);
        else if (key == "time") s.info.timeLimit = static_cast<uint32_t>(n);
        else if (key == "loop") s.info.loop = static_cast<uint8_t>(n);
        else if (key == "start") s.info.startFrom = static_cast<uint32_t>(n);
        else if (key == "last") s.info.lastCount = static_cast<int32_t>(n);
        else if (key == "lastnew") s.info.lastNewCount = static_cast<int32_t>(n);
    }
    // The pointers are taken last, because assigning to a string may move its characters. A list
    // that is absent or written as NULL becomes a null pointer, while search and filter are at
    // least empty strings.
    s.info.groupList = s.list.empty() || s.list == "NULL" ? nullptr : s.list.c_str();
    s.info.search = s.search.c_str();
    s.info.filter = s.filter.c_str();
}

// The count and names collected during one LIST command; a stopAt of 0 lets the listing run to its
// end.
struct ListState {
    std::string names;
    int calls = 0;
    int stopAt = 0;
};

bool WINAPI ListCallback(const char* name, LPARAM context)
{
    auto* st = reinterpret_cast<ListState*>(context);
    ++st->calls;
    st->names += std::string(name) + ";";
    // Asks to stop on the call numbered stopAt. With stop=2 the first call returns true (1 < 2)
    // and the second returns false, so a host that obeys leaves calls at 2.
    return st->stopAt == 0 || st->calls < st->stopAt;
}

// Runs one script line: splits it, clears the status, sends the message the first word names, then
// logs the result with the status read afterwards. A blank line does nothing and leaves no log
// entry.
void RunLine(const std::string& line)
{
    std::vector<std::string> w = Words(line);
    if (w.empty()) return;
    const std::string& cmd = w[0];
    std::string extra;
    LRESULT r = 0;
    bool keepStatus = cmd == "GETSTATUS" || cmd == "SETSTATUS";
    // Clearing first ties the logged status to this command and not to an earlier one. The two
    // status commands are left out, since GETSTATUS would otherwise read back the zero just
    // written.
    if (!keepStatus) Send(PW_PLUGIN_SETSTATUS, gId, 0);
    if (cmd == "SETNAME") {
        // A missing name and the word NULL both send a null pointer, while "" sends an empty
        // string.
        r = Send(PW_PLUGIN_SETNAME, gId, w.size() > 1 && w[1] != "NULL" ? reinterpret_cast<LPARAM>(w[1].c_str()) : 0);
    } else if (cmd == "STARTSEARCH" || cmd == "SETOPTIONS") {
        SearchWords s;
        ParseSearch(w, 1, s);
        r = Send(cmd == "STARTSEARCH" ? PW_PLUGIN_STARTSEARCH : PW_PLUGIN_SETOPTIONS, gId,
                 s.nullRecord ? 0 : reinterpret_cast<LPARAM>(&s.info));
    } else if (cmd == "GETGROUP") {
        // The filler makes bytes that the program did not write recognisable.
        std::vector<char> buffer(4096, '#');
        PWPluginTextBuffer b = {};
        WPARAM id = gId;
        // The search starts at 2 because word 1 is the size or NULL. GETGROUP 100 id=7 asks with
        // the id 7 in place of the plug-in's own.
        for (size_t i = 2; i < w.size(); ++i)
            if (w[i].rfind("id=", 0) == 0) id = std::strtoul(w[i].c_str() + 3, nullptr, 0);
        bool null = w.size() > 1 && w[1] == "NULL";
        // The size told to the program comes from the script and not from the vector, so a line
        // such as GETGROUP 5 can offer less room than there is. It must not exceed the vector's
        // 4096 bytes.
        b.size = w.size() > 1 && !null ? static_cast<uint32_t>(std::strtoul(w[1].c_str(), nullptr, 0)) : 0;
        b.buffer = buffer.data();
        r = Send(PW_PLUGIN_GETGROUP, id, null ? 0 : reinterpret_cast<LPARAM>(&b));
        // The buffer is read only after a nonzero result, since otherwise it may hold nothing but
        // filler.
        if (r) extra = " text=\"" + std::string(buffer.data()) + "\"";
    } else if (cmd == "ADDTWIT") {
        r = Send(PW_PLUGIN_ADDTWIT, 0, w.size() > 1 && w[1] != "NULL" ? reinterpret_cast<LPARAM>(w[1].c_str()) : 0);
    } else if (cmd == "LIST") {
        ListState st;
        // The callback gets the address of st back as its context, so st has to outlive the send
        // below.
        PWPluginListGroupListsInfo info = {ListCallback, reinterpret_cast<LPARAM>(&st)};
        bool null = false;
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "NULL") null = true;
            if (w[i].rfind("stop=", 0) == 0) st.stopAt = std::atoi(w[i].c_str() + 5);
        }
        r = Send(PW_PLUGIN_LISTGROUPLISTS, gId, null ? 0 : reinterpret_cast<LPARAM>(&info));
        extra = " calls=" + std::to_string(st.calls) + " names=" + st.names;
    } else if (cmd == "MENU") {
        // What the system sends when the popup at position 5 of the menu bar opens.
        HMENU bar = GetMenu(gMain);
        // Position 5 counts from zero, so this is the sixth popup. The message goes out before the
        // menus are read, so that changes the program makes on it show in the log.
        r = Send(WM_MENUSELECT, MAKEWPARAM(5, MF_POPUP), reinterpret_cast<LPARAM>(bar));
        char text[256];
        extra = " bar=";
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            extra += std::string(text) + "|";
        }
        HMENU popup = GetSubMenu(bar, 5);
        extra += " items=";
        // The popup is null when the bar has no submenu at that position, and the list of items
        // then stays empty.
        for (int i = 0; popup && i < GetMenuItemCount(popup); ++i) {
            GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            // An item that opens a submenu has no id of its own; GetMenuItemID gives -1 for it,
            // logged as 4294967295.
            extra += std::string(text) + ":" + std::to_string(GetMenuItemID(popup, i)) + "|";
        }
    } else if (cmd == "REFRESH") {
        r = Send(PW_PLUGIN_REFRESH, gId, w.size() > 1 ? std::atoi(w[1].c_str()) : 0);
    } else if (cmd == "STOPALL") {
        r = Send(PW_PLUGIN_STOPALL, 0, 0);
    } else if (cmd == "GO") {
        r = Send(PW_PLUGIN_GO, 0, 0);
    } else if (cmd == "CLOSEALL") {
        r = Send(PW_PLUGIN_CLOSEALL, 0, 0);
    } else if (cmd == "GETQUEUED") {
        r = Send(PW_PLUGIN_GETQUEUED, 0, 0);
    } else if (cmd == "ISIDLE") {
        r = Send(PW_PLUGIN_ISIDLE, 0, 0);
    } else if (cmd == "SETSTATUS") {
        r = Send(PW_PLUGIN_SETSTATUS, gId, w.size() > 1 ? std::atoi(w[1].c_str()) : 0);
    } else if (cmd == "GETSTATUS") {
        r = Send(PW_PLUGIN_GETSTATUS, gId, 0);
    } else {
        // Leaves before the result line, so a misspelt command shows up in the log under its own
        // wording.
        Log("SCRIPT unknown: " + line);
        return;
    }
    LRESULT status = Send(PW_PLUGIN_GETSTATUS, gId, 0);
    Log("SCRIPT " + line + " => result=" + std::to_string(static_cast<long long>(r)) +
        " status=" + std::to_string(static_cast<long long>(status)) + extra);
}
#endif

} // namespace

// Also present in the build without exports, where the attach line in the log is the sign that the
// DLL was loaded at all.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        gSelf = instance;
        Log("DllMain attach");
    }
    return TRUE;
}

#ifndef TP_NO_EXPORTS
extern "C" {

bool OnInit(void)
{
    Log("OnInit");
    return true;
}

bool OnStart(PWPluginStartInfo* info)
{
    // The null test must come first, as the others read the record. The size and magic show that
    // the program and this DLL agree on its layout; on a mismatch gMain and gId stay unset.
    if (!info || info->size != sizeof(PWPluginStartInfo) || info->magic != PW_PLUGIN_MAGIC) {
        Log("OnStart bad record");
        return false;
    }
    // Both must be set before the menu comparison and the SETNAME message below, which use them.
    gMain = info->mainWindow;
    gId = info->id;
    std::ostringstream line;
    line << "OnStart size=" << info->size << " id=" << info->id << " version=" << info->majorVersion << "."
         << info->minorVersion << "." << info->buildNumber << " program=" << Text(info->programFolder)
         << " folder=" << Text(info->pluginFolder) << " menu=" << (info->mainMenu == GetMenu(gMain) ? "ok" : "bad")
         << " statusbar=" << (IsWindow(info->statusBar) ? "ok" : "none");
    Log(line.str());
    std::string n = Env("PW_TP_NAME");
    if (n.empty()) n = "TP";
    LRESULT r = SendMessageA(gMain, PW_PLUGIN_SETNAME, gId, reinterpret_cast<LPARAM>(n.c_str()));
    Log("SETNAME " + n + " => " + std::to_string(static_cast<long long>(r)));
    return true;
}

bool OnExit(void)
{
    Log("OnExit");
    return true;
}

// Runs the script afresh on each call, so a test can rewrite tp.script between calls. A missing
// script goes straight to the closing log line.
bool OnSettings(void)
{
    Log("OnSettings");
    if (Mode() == "av") {
        // Logged ahead of the write because nothing after the fault is reached: the script does
        // not run and "OnSettings done" is missing. The volatile qualifiers keep the compiler from
        // dropping the write.
        Log("OnSettings writing through a null pointer");
        { volatile int* volatile p = nullptr; *p = 1; }
    }
    std::ifstream script(OwnFolder() + "tp.script");
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        RunLine(line);
    }
    Log("OnSettings done");
    return true;
}

bool OnViewFile(const char* name, const char* folder, const char* part)
{
    // The arguments are logged before the mode is looked at, so the call is on record even when it
    // throws or faults.
    Log("OnViewFile " + Text(name) + " " + Text(folder) + " " + Text(part));
    std::string mode = Mode();
    // Nothing here catches the exception, so it leaves through the exported function into the
    // caller.
    if (mode == "throw") throw std::runtime_error("test plug-in throws");
    if (mode == "av") { volatile int* volatile p = nullptr; *p = 1; }
    return mode == "true";
}

bool OnFileDecoded(const char* name, const char* folder, const char* part)
{
    Log("OnFileDecoded " + Text(name) + " " + Text(folder) + " " + Text(part));
    return true;
}
}
#endif
