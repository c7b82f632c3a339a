/*
 * Keeps a bounded list of heap-allocated entries with a current position, and supplies small rules
 * for placing, naming and recognising pictures. The list owns its Settings objects: they are
 * copied in with new and deleted on removal or in the destructor. m_current is an index into the
 * list, or -1 when nothing is current. DropFirst leaves m_current alone, so Add, which calls it at
 * the limit, corrects the position afterwards. The free functions at the end use no shared state.
 */
#include "app/viewers/ComboHistory.h"

#include <cstring>

#include "foundation/AsciiCase.h"

namespace {
const char kProgramTitle[] = "ZO Reriro";
} // namespace

CComboHistory::CComboHistory() : m_current(-1), m_limit(kLimit)
{
}

CComboHistory::~CComboHistory()
{
    m_entries.DeleteAll();
}

bool CComboHistory::Add(const Settings& entry)
{
    int count = GetCount();
    if (count < m_limit) {
        // In an empty list m_current is -1 and count - 1 is -1 too, so the first entry becomes
        // current.
        bool atNewest = m_current == count - 1;
        int index = Append(entry);
        if (atNewest) {
            m_current = index;
            return true;
        }
        return false;
    }
    // With the limit at 1000, the oldest 500 go and the new entry lands at index 500. A position
    // of 999 follows it to 500, 700 becomes 200 on the same entry, and 300, whose entry was
    // dropped, becomes 0.
    int half = m_limit / 2;
    DropFirst(half);
    int index = Append(entry);
    if (m_current == m_limit - 1) {
        m_current = index;
        return true;
    }
    m_current = m_current < half ? 0 : m_current - half;
    return false;
}

bool CComboHistory::MovePrev()
{
    if (m_current <= 0) return false;
    --m_current;
    return true;
}

bool CComboHistory::MoveNext()
{
    if (m_current + 1 >= GetCount()) return false;
    ++m_current;
    return true;
}

bool CComboHistory::MoveLast()
{
    // Gives -1 for an empty list.
    m_current = GetCount() - 1;
    return true;
}

bool CComboHistory::RemoveCurrent()
{
    if (m_current < 0 || m_current >= GetCount()) return false;
    delete m_entries.RemoveAt(m_current);
    // After a removal in the middle the index stays and now names the next newer entry. Removing
    // the newest steps back by one, and removing the sole entry gives -1.
    if (m_current >= GetCount()) m_current = GetCount() - 1;
    return true;
}

bool CComboHistory::GetCurrentValue(const std::string& name, std::string& text) const
{
    text.clear();
    const Settings* entry = m_entries.GetAt(m_current);
    if (m_current < 0 || !entry) return false;
    entry->Find(name, text);
    return true;
}

Settings CComboHistory::GetAt(int index) const
{
    const Settings* entry = m_entries.GetAt(index);
    return entry ? *entry : Settings();
}

bool CComboHistory::SetAt(int index, const Settings& entry)
{
    if (index < 0) return false;
    if (index < GetCount()) {
        Settings* old = m_entries.GetAt(index);
        if (old) {
            *old = entry;
            return true;
        }
        return m_entries.SetAt(index, new Settings(entry));
    }
    // Slots between the old end and the index are filled with empty entries, so every
    // slot owns an entry.
    while (GetCount() < index) m_entries.Add(new Settings());
    m_entries.Add(new Settings(entry));
    return true;
}

int CComboHistory::Append(const Settings& entry)
{
    m_entries.Add(new Settings(entry));
    return GetCount() - 1;
}

Settings CComboHistory::RemoveAt(int index)
{
    Settings* entry = m_entries.RemoveAt(index);
    if (!entry) return Settings();
    // Copied before the delete because the caller receives a value, not ownership.
    Settings copy(*entry);
    delete entry;
    if (m_current >= GetCount()) m_current = GetCount() - 1;
    return copy;
}

bool CComboHistory::DropFirst(int n)
{
    int count = GetCount();
    // Dropping all entries is refused as well: n must be below the count, so at least one remains.
    if (n < 0 || n >= count) return false;
    // One pass: delete the dropped entries and shift the rest down (not n removals, each
    // moving the whole tail).
    PWArray<Settings*> kept;
    for (int i = 0; i < count; ++i) {
        Settings* entry = m_entries.GetAt(i);
        if (i < n) delete entry;
        else kept.Add(entry);
    }
    // The surviving objects are still pointed to by kept; only the pointers are cleared here and
    // then added back in order.
    m_entries.RemoveAll();
    for (int i = 0; i < kept.GetCount(); ++i) m_entries.Add(kept.GetAt(i));
    return true;
}

PictureRect FitPicture(int areaLeft, int areaTop, int areaW, int areaH, int w, int h)
{
    PictureRect r = {areaLeft, areaTop, 0, 0};
    // A size of zero or less gives an empty rectangle at the area's corner, and the divisions
    // below never see a zero.
    if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0) return r;
    // Compare W/w with H/h without division: the smaller ratio makes the picture fit whole.
    long long byWidth = static_cast<long long>(areaW) * h;   // W/w <= H/h  <=>  W*h <= H*w
    long long byHeight = static_cast<long long>(areaH) * w;
    // In an 800 by 600 area, a 400 by 200 picture compares 160000 with 240000 and becomes 800 by
    // 400, placed 100 down. A 300 by 300 one compares 240000 with 180000 and becomes 600 by 600,
    // placed 100 to the right.
    if (byWidth <= byHeight) {
        r.width = areaW;
        r.height = static_cast<int>(static_cast<long long>(areaW) * h / w);
    } else {
        r.width = static_cast<int>(static_cast<long long>(areaH) * w / h);
        r.height = areaH;
    }
    r.left = areaLeft + static_cast<int>((areaW - r.width) * 0.5);
    r.top = areaTop + static_cast<int>((areaH - r.height) * 0.5);
    return r;
}

std::string PictureTitle(const std::string& path)
{
    // The colon covers a path like "c:a.gif". A path ending in a separator leaves no name, so the
    // title is the program's alone.
    size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return kProgramTitle;
    return name + " - " + kProgramTitle;
}

std::string PosterTooltip(const std::string& poster)
{
    if (poster.size() < 32) return "Add \"" + poster + "\" to twit file.";
    return "Add poster to twit file.";
}

std::string PosterTwitRule(const std::string& poster)
{
    std::string bare;
    // A line break would split the rule in the twit file, which holds one rule a line: the
    // saved rule would lose its closing quote. It becomes a space.
    for (char c : poster) {
        if (c == '\r' || c == '\n') bare += ' ';
        else if (c != '"') bare += c;
    }
    // Only tests for a rule that is all blanks; leading blanks of other names stay. The name A "B"
    // C gives "A B C" in one pair of quotes.
    size_t first = bare.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return "\"" + bare + "\"";
}

bool IsPicturePath(const char* path)
{
    static const char* const kExtensions[] = {".bmp", ".dib", ".gif", ".jpg", ".jpeg",
                                              ".jpe", ".jfif", ".tif", ".tiff", ".png"};
    if (!path) return false;
    const char* dot = std::strrchr(path, '.');
    // A separator after the last dot means the dot belongs to a folder, as in "pics.gif\readme",
    // which has no extension.
    if (!dot || std::strpbrk(dot, "\\/")) return false;
    for (const char* ext : kExtensions)
        if (EqualNoCase(dot, ext)) return true;
    return false;
}
