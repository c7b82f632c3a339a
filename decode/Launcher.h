#pragma once
// Launch rules: start an application on each decoded file whose name matches a rule's
// search expression. The program's one Launcher holds the rules and is the settings
// file's rule store (it fills and saves "Settings\Launcher" through it). The GUI thread
// reloads and edits the rules while the decoding thread reads them, so every access takes
// the launcher's lock, and a rule is copied out before anything is started: a rule that
// waits for its program never holds the lock.
#include <string>
#include <vector>

#include "foundation/CriticalSection.h"
#include "foundation/PWArray.h"
#include "foundation/Paths.h"
#include "foundation/settings/LaunchRuleRecord.h"
#include "headers/SearchString.h"

class LaunchRule {
public:
    LaunchRule() = default;
    LaunchRule(const LaunchRule& other);
    explicit LaunchRule(const LaunchRuleRecord& record);
    LaunchRule& operator=(const LaunchRule&) = delete;
    virtual ~LaunchRule() {}

    LaunchRuleRecord ToRecord() const;

    SearchString Search;  // an empty expression matches nothing
    std::string Description;
    std::string Application;
    std::string CommandLine;
    bool CompleteRARsOnly = false;
    bool Wait = false;
};

class Launcher : public LaunchRuleStore {
public:
    Launcher() = default;
    ~Launcher() override;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // The rule store (LaunchRules::Clear and LaunchRules::Add of the rule editor too).
    void Clear() override;
    void Add(const LaunchRuleRecord& rule) override;
    int GetCount() const override;
    bool Get(int index, LaunchRuleRecord& rule) const override;

    // The rule editor's operations. A rule is handed out as a copy and put back whole,
    // so the decoding thread never sees one half edited.
    void AddRule(const LaunchRule& rule);
    // A new copy of the rule (the caller deletes it); null for an index outside the array
    // or an empty slot.
    LaunchRule* CopyRule(int index) const;
    // Replaces the rule's fields with the copy's; false when there is no rule there.
    bool ReplaceRule(int index, const LaunchRule& rule);
    // The rule's description; "" outside the array or for an empty slot.
    std::string Description(int index) const;
    bool DeleteRule(int index);
    // PWArray::Move: the rule at from ends at to; false when either is outside the array.
    bool MoveRule(int from, int to);

    // Runs the first rule whose expression matches the file name of path. False when no
    // rule matched, when that rule waits for a complete RAR set that is not complete yet
    // (no later rule is tried), or when the program could not be started.
    bool Launch(const char* path, const PathMacroTable& macros);
    // Starts one rule's application: with Wait, waits until it ends or the thread is
    // asked to stop; without, hands it to the shell.
    bool Run(const LaunchRule& rule, const PathMacroTable& macros);

    // The rule's texts with their macros expanded. Values put into the command line are
    // quoted by the Windows argument rules where the rule does not quote them itself (an
    // empty value outside quotes adds nothing). values, when given, gets every macro value
    // the command line used.
    static std::string ExpandApplication(const std::string& text, const PathMacroTable& macros);
    static std::string ExpandCommandLine(const std::string& text, const PathMacroTable& macros,
                                         std::vector<std::string>* values = nullptr);
    // True when the application is a batch file or the command interpreter itself (or a
    // shortcut, which may lead to either): its command line is read by cmd, which acts on
    // & | < > ^ % ! wherever they stand.
    static bool RunsThroughCommandInterpreter(const std::string& application);
    // What CreateProcess gets for a Wait rule: the application in double quotes, a blank,
    // the arguments.
    static std::string BuildWaitCommandLine(const std::string& application, const std::string& arguments);

private:
    PWArray<LaunchRule*> Rules;
    mutable StaticCriticalSection m_lock;
};

// The program's launcher, registered as the settings file's rule store.
extern Launcher g_Launcher;
