#pragma once
// The stored form of one launch rule, as pellwk.xml keeps it under "Settings\Launcher",
// and the interface through which the settings file reaches whatever list holds the
// program's rules. The launcher (a higher layer, with compiled search expressions)
// registers itself as the store; until it does, a plain list of records serves.
#include <string>
#include <vector>

struct LaunchRuleRecord {
    std::string description;
    std::string search;          // the match expression's text; empty matches nothing
    std::string application;
    std::string commandLine;
    bool completeRarsOnly = false;
    bool wait = false;
};

class LaunchRuleStore {
public:
    virtual ~LaunchRuleStore() = default;
    // Deletes every rule.
    virtual void Clear() = 0;
    // Appends a copy of the rule at the end.
    virtual void Add(const LaunchRuleRecord& rule) = 0;
    virtual int GetCount() const = 0;
    // False for an empty slot.
    virtual bool Get(int index, LaunchRuleRecord& rule) const = 0;
};

// The store used when no other is registered.
class LaunchRuleList : public LaunchRuleStore {
public:
    void Clear() override { m_rules.clear(); }
    void Add(const LaunchRuleRecord& rule) override { m_rules.push_back(rule); }
    int GetCount() const override { return static_cast<int>(m_rules.size()); }
    bool Get(int index, LaunchRuleRecord& rule) const override
    {
        if (index < 0 || index >= GetCount()) return false;
        rule = m_rules[static_cast<size_t>(index)];
        return true;
    }

private:
    std::vector<LaunchRuleRecord> m_rules;
};

// Registers the program's rule list (null returns to the built-in list); returns the
// store in use before.
LaunchRuleStore* SetLaunchRuleStore(LaunchRuleStore* store);
LaunchRuleStore& GetLaunchRuleStore();
