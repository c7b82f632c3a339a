#include "decode/Launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "decode/RarFile.h"
#include "foundation/BaseThread.h"
#include "foundation/Log.h"

Launcher g_Launcher;

namespace {

// The launcher is the settings file's rule store from before the settings are loaded.
struct RegisterLauncher {
    RegisterLauncher() { SetLaunchRuleStore(&g_Launcher); }
} g_registerLauncher;

// The escaping of the Windows argument rules (those of the C run-time and
// CommandLineToArgvW): a quote gets a backslash, and backslashes in front of a quote are
// doubled; so are backslashes at the end when a closing quote follows them.
std::string EscapeArgument(const std::string& value, bool quoteFollows)
{
    std::string out;
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < value.size() && value[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == value.size()) {
            out.append(quoteFollows ? backslashes * 2 : backslashes, '\\');
            break;
        }
        out.append(value[i] == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += value[i];
    }
    return out;
}

// One argument in double quotes. Always quoted: a value comes from an article's file name,
// and characters that mean nothing to the argument rules (an ampersand, a caret) still mean
// something to whatever reads the line next.
std::string QuoteArgument(const std::string& value)
{
    return "\"" + EscapeArgument(value, true) + "\"";
}

// Characters the command interpreter acts on even inside double quotes, or that end the
// quotes ("), or that a batch file's own unquoted %1 would act on. No escaping makes every
// one of them inert both on cmd's line and inside the batch file, so a value that holds one
// is not handed to the interpreter at all.
const char kInterpreterCharacters[] = "&|<>^%!\"";

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    size_t n = strlen(tail);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, tail) == 0;
}

const char* FilePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

} // namespace

LaunchRule::LaunchRule(const LaunchRule& other)
    : Search(other.Search),
      Description(other.Description),
      Application(other.Application),
      CommandLine(other.CommandLine),
      CompleteRARsOnly(other.CompleteRARsOnly),
      Wait(other.Wait)
{
}

LaunchRule::LaunchRule(const LaunchRuleRecord& record)
    : Description(record.description),
      Application(record.application),
      CommandLine(record.commandLine),
      CompleteRARsOnly(record.completeRarsOnly),
      Wait(record.wait)
{
    if (!record.search.empty()) Search.SetText(record.search.c_str());
}

LaunchRuleRecord LaunchRule::ToRecord() const
{
    LaunchRuleRecord r;
    r.description = Description;
    r.search = Search.GetText();
    r.application = Application;
    r.commandLine = CommandLine;
    r.completeRarsOnly = CompleteRARsOnly;
    r.wait = Wait;
    return r;
}

Launcher::~Launcher()
{
    Rules.DeleteAll();
}

void Launcher::Clear()
{
    CriticalSectionLock hold(m_lock);
    Rules.DeleteAll();
}

void Launcher::Add(const LaunchRuleRecord& rule)
{
    LaunchRule* copy = new LaunchRule(rule);
    CriticalSectionLock hold(m_lock);
    Rules.Add(copy);
}

int Launcher::GetCount() const
{
    CriticalSectionLock hold(m_lock);
    return Rules.GetCount();
}

bool Launcher::Get(int index, LaunchRuleRecord& rule) const
{
    CriticalSectionLock hold(m_lock);
    LaunchRule* r = Rules.GetAt(index);
    if (!r) return false;
    rule = r->ToRecord();
    return true;
}

void Launcher::AddRule(const LaunchRule& rule)
{
    LaunchRule* copy = new LaunchRule(rule);
    CriticalSectionLock hold(m_lock);
    Rules.Add(copy);
}

LaunchRule* Launcher::CopyRule(int index) const
{
    CriticalSectionLock hold(m_lock);
    LaunchRule* r = Rules.GetAt(index);
    return r ? new LaunchRule(*r) : nullptr;
}

bool Launcher::ReplaceRule(int index, const LaunchRule& rule)
{
    LaunchRule* copy = new LaunchRule(rule);
    LaunchRule* old = nullptr;
    {
        CriticalSectionLock hold(m_lock);
        old = Rules.GetAt(index);
        if (old) Rules.SetAt(index, copy);
    }
    if (!old) {
        delete copy;
        return false;
    }
    delete old;
    return true;
}

std::string Launcher::Description(int index) const
{
    CriticalSectionLock hold(m_lock);
    LaunchRule* r = Rules.GetAt(index);
    return r ? r->Description : std::string();
}

bool Launcher::DeleteRule(int index)
{
    LaunchRule* old = nullptr;
    {
        CriticalSectionLock hold(m_lock);
        if (index < 0 || index >= Rules.GetCount()) return false;
        old = Rules.RemoveAt(index);
    }
    delete old;
    return true;
}

bool Launcher::MoveRule(int from, int to)
{
    CriticalSectionLock hold(m_lock);
    return Rules.Move(from, to);
}

bool Launcher::Launch(const char* path, const PathMacroTable& macros)
{
    if (!path) return false;
    SearchText name(FilePart(path));
    LaunchRule* chosen = nullptr;  // copied while the lock is held
    {
        CriticalSectionLock hold(m_lock);
        for (int i = 0; i < Rules.GetCount(); ++i) {
            LaunchRule* r = Rules.GetAt(i);
            if (r && r->Search.MatchText(name)) {
                chosen = new LaunchRule(*r);
                break;
            }
        }
    }
    if (!chosen) return false;
    bool started = false;
    // Only the first matching rule counts, even when its RAR test holds the file back.
    if (!(chosen->CompleteRARsOnly && RarFile::IsRarName(path) && !RarFile::IsSetComplete(path)))
        started = Run(*chosen, macros);
    delete chosen;
    return started;
}

std::string Launcher::ExpandApplication(const std::string& text, const PathMacroTable& macros)
{
    return gPaths.ExpandMacros(text.c_str(), &macros);
}

bool Launcher::RunsThroughCommandInterpreter(const std::string& application)
{
    // Judged by the file that actually starts: the shell expands environment variables in
    // it (%ComSpec%), and the file system drops trailing dots and blanks from its last part.
    std::string app = application;
    DWORD need = ExpandEnvironmentStringsA(application.c_str(), nullptr, 0);
    if (need > 0) {
        std::vector<char> expanded(need + 1);
        DWORD got = ExpandEnvironmentStringsA(application.c_str(), expanded.data(), need + 1);
        if (got > 0 && got <= need + 1) app = expanded.data();
    }
    while (!app.empty() && (app.back() == '"' || app.back() == ' ' || app.back() == '\t' || app.back() == '.'))
        app.pop_back();
    size_t start = app.find_first_not_of("\" \t");
    app = start == std::string::npos ? std::string() : app.substr(start);
    std::string name = FilePart(app.c_str());
    // A shortcut hands the arguments on to its target, which may be either of those: its
    // target is not looked into, so it is taken as one.
    return EndsWithNoCase(app, ".bat") || EndsWithNoCase(app, ".cmd") || _stricmp(name.c_str(), "cmd.exe") == 0 ||
           _stricmp(name.c_str(), "cmd") == 0 || EndsWithNoCase(app, ".lnk") || EndsWithNoCase(app, ".pif");
}

std::string Launcher::ExpandCommandLine(const std::string& text, const PathMacroTable& macros,
                                        std::vector<std::string>* values)
{
    std::string out;
    bool inQuotes = false;
    size_t backslashes = 0;  // literal backslashes right before the current character
    // Backslashes that end the output and came from a value left as it is: a quote of the
    // rule that follows (after values that were empty) must not be escaped by them.
    size_t valueBackslashes = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
            out += '$';
            i += 2;
            backslashes = 0;
            valueBackslashes = 0;
            continue;
        }
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
            size_t close = text.find(')', i + 2);
            std::string name = close == std::string::npos ? std::string() : text.substr(i + 2, close - i - 2);
            i = close == std::string::npos ? text.size() : close + 1;
            std::string value = gPaths.ExpandMacro(name.c_str(), true, &macros);
            if (values) values->push_back(value);
            size_t before = out.size();
            bool quoteFollows = i < text.size() && text[i] == '"';
            if (inQuotes) {
                // Inside the rule's own quotes no quotes are added; a closing quote right behind
                // the value (as in "$(Dir)") must not be escaped by its last backslash.
                out += EscapeArgument(value, quoteFollows);
            } else if (!value.empty()) {
                out += QuoteArgument(value);
            }
            if (out.size() > before) {
                size_t end = out.size();
                while (end > before && out[end - 1] == '\\') --end;
                valueBackslashes = inQuotes && quoteFollows ? 0 : out.size() - end;
            }
            backslashes = 0;
            continue;
        }
        if (c == '"' && backslashes == 0) out.append(valueBackslashes, '\\');
        valueBackslashes = 0;
        // A quote that no odd run of backslashes escapes opens or closes a quoted part.
        if (c == '"' && backslashes % 2 == 0) inQuotes = !inQuotes;
        backslashes = c == '\\' ? backslashes + 1 : 0;
        out += c;
        ++i;
    }
    return out;
}

std::string Launcher::BuildWaitCommandLine(const std::string& application, const std::string& arguments)
{
    std::string line;
    if (!application.empty() && application.front() != '"') line += '"';
    line += application;
    if (!application.empty() && application.back() != '"') line += '"';
    line += ' ';
    line += arguments;
    return line;
}

bool Launcher::Run(const LaunchRule& rule, const PathMacroTable& macros)
{
    std::string application = ExpandApplication(rule.Application, macros);
    std::vector<std::string> values;
    std::string arguments = ExpandCommandLine(rule.CommandLine, macros, &values);
    if (RunsThroughCommandInterpreter(application)) {
        for (const std::string& value : values) {
            if (value.find_first_of(kInterpreterCharacters) == std::string::npos) continue;
            // The file keeps its name; only this launch is given up.
            ErrorLogPrintf("%T: Launcher::Run: not starting \"%s\": the command interpreter would act on a "
                           "character of \"%s\" (one of & | < > ^ %% ! \")\n",
                           application.c_str(), value.c_str());
            return false;
        }
    }
    if (!rule.Wait) {
        HINSTANCE result = ShellExecuteA(nullptr, "open", application.c_str(), arguments.c_str(), "", SW_SHOW);
        if (reinterpret_cast<intptr_t>(result) <= 32) {
            ErrorLogPrintf("%T: Launcher::Run: the shell could not open \"%s\" (%d)\n", application.c_str(),
                           static_cast<int>(reinterpret_cast<intptr_t>(result)));
            return false;
        }
        return true;
    }
    std::string line = BuildWaitCommandLine(application, arguments);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ErrorLogPrintf("%T: Launcher::Run: cannot start %s (%d)\n", line.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    // The program may run for hours: a stop of the thread ends the wait (the program goes
    // on running), so the thread can end in order instead of being terminated.
    HANDLE waits[2] = {pi.hProcess, BaseThread::CurrentStopEvent()};
    DWORD r = WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0)
        ErrorLogPrintf("%T: Launcher::Run: stopped waiting for %s\n", line.c_str());
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
