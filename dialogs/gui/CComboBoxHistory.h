#pragma once
// The texts last entered in one combo box, most recent first, kept in one string value
// of the program's registry key ("combosearch", "combofilter", "combodlto").
#include <windows.h>

#include <string>
#include <vector>

// Where every history keeps its value; start-up sets the program's own key.
void SetComboHistoryKey(HKEY root, const char* path);

// The pure rules behind the history, over plain strings.
namespace ComboHistory {
// Moves or inserts text at the front and trims the list to maxEntries.
void Add(std::vector<std::string>& entries, const std::string& text, int maxEntries);
// The stored value's entries: white space before an entry is skipped (so blank lines
// vanish), the rest of the line up to the line feed is the entry. False for null.
bool Split(const char* text, std::vector<std::string>& entries);
// The entries with one line feed between two.
std::string Join(const std::vector<std::string>& entries);
} // namespace ComboHistory

class CComboBoxHistory {
public:
    CComboBoxHistory() = default;
    virtual ~CComboBoxHistory();

    // False only when the key cannot be opened; a missing or unreadable value leaves
    // the entries as they were.
    bool Load(const char* valueName);
    bool Save();
    bool Add(const char* text);
    bool AddFromCombo();
    void FillCombo();
    int GetMaxEntries() const { return m_maxEntries > 0 ? m_maxEntries : 100; }
    void SetMaxEntries(int count) { m_maxEntries = count; }
    void SetValueName(const char* name) { m_valueName = name ? name : ""; }
    void SetCombo(HWND combo) { m_combo = combo; }

    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
    int m_maxEntries = 100;
    HWND m_combo = nullptr;
    std::string m_valueName;
};
