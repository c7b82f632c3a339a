/*
 * Keeps a list of strings, newest first, and moves it between a registry value, memory and a combo
 * box. Load splits the stored text into m_entries, Add and AddFromCombo change that list,
 * FillCombo shows it, and Save joins it back into one string. The registry root and path are
 * shared by all history objects, so SetComboHistoryKey affects each Load and Save that follows it.
 * Added texts stay in memory until Save runs.
 */
#include "dialogs/gui/CComboBoxHistory.h"

#include <algorithm>
#include <cctype>

namespace {
HKEY gHistoryRoot = HKEY_CURRENT_USER;
std::string gHistoryPath = "SOFTWARE\\Kestov\\Pellwick\\1.00";
} // namespace

void SetComboHistoryKey(HKEY root, const char* path)
{
    gHistoryRoot = root;
    gHistoryPath = path ? path : "";
}

namespace ComboHistory {

void Add(std::vector<std::string>& entries, const std::string& text, int maxEntries)
{
    // Equal entries go first, so adding "b" to a, b, c gives b, a, c. The comparison is exact,
    // case included.
    entries.erase(std::remove(entries.begin(), entries.end(), text), entries.end());
    entries.insert(entries.begin(), text);
    size_t limit = static_cast<size_t>(maxEntries > 0 ? maxEntries : 100);
    if (entries.size() > limit) entries.resize(limit);
}

bool Split(const char* text, std::vector<std::string>& entries)
{
    entries.clear();
    if (!text) return false;
    const char* p = text;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // White space skipped above includes line feeds, so "a\n\n  b" yields "a" and "b". Spaces
        // at the end of a line stay in the entry.
        const char* start = p;
        while (*p && *p != '\n') ++p;
        entries.emplace_back(start, p);
        if (*p == '\n') ++p;
    }
    return true;
}

std::string Join(const std::vector<std::string>& entries)
{
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += '\n';
        out += entries[i];
    }
    return out;
}

} // namespace ComboHistory

CComboBoxHistory::~CComboBoxHistory() = default;

bool CComboBoxHistory::Load(const char* valueName)
{
    // The name is kept even when the key cannot be opened, so a later Save still writes under it.
    SetValueName(valueName);
    HKEY key = nullptr;
    if (RegOpenKeyExA(gHistoryRoot, gHistoryPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, m_valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Registry strings may be stored without a terminator; the extra zero byte supplies one.
        std::string buffer(static_cast<size_t>(size) + 1, '\0');
        DWORD got = size;
        if (RegQueryValueExA(key, m_valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &got) ==
            ERROR_SUCCESS) {
            buffer.resize(std::min<size_t>(got, buffer.size()));
            buffer = buffer.c_str(); // up to the first NUL
            ComboHistory::Split(buffer.c_str(), m_entries);
        }
    }
    RegCloseKey(key);
    return true;
}

bool CComboBoxHistory::Save()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(gHistoryRoot, gHistoryPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    std::string text = ComboHistory::Join(m_entries);
    // The size of a REG_SZ value counts the terminating NUL, hence the + 1.
    LONG rc = RegSetValueExA(key, m_valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool CComboBoxHistory::Add(const char* text)
{
    ComboHistory::Add(m_entries, text ? text : "", GetMaxEntries());
    return true;
}

bool CComboBoxHistory::AddFromCombo()
{
    if (!m_combo) return false;
    int length = GetWindowTextLengthA(m_combo);
    if (length < 0) return false;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(m_combo, &text[0], length + 1);
    text.resize(static_cast<size_t>(std::max(0, got)));
    return Add(text.c_str());
}

void CComboBoxHistory::FillCombo()
{
    if (!m_combo) return;
    // Resetting can clear the edit text too, so the newest entry is put there afterwards.
    SendMessageA(m_combo, CB_RESETCONTENT, 0, 0);
    if (!m_entries.empty()) SetWindowTextA(m_combo, m_entries.front().c_str());
    for (const std::string& entry : m_entries)
        SendMessageA(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}
