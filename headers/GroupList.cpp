/*
 * Keeps an owning, doubly linked list of newsgroups with their article positions, and carries it
 * between memory, a versioned binary file, an editing copy and a combo box. Load reads header
 * fields by file version and then group records until one has no name; Save writes the same fields
 * in the newest form after settling the article numbers. CopyForEditing and TakeEditedCopy belong
 * together: the copy remembers where each group came from and its positions at that time, so
 * progress made meanwhile survives the merge. A path that Load had to leave alone is remembered
 * and Save refuses it.
 */
#include "headers/GroupList.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/AsciiCase.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/SafeSave.h"
#include "foundation/StreamRecords.h"
#include "foundation/settings/PasswordStore.h"
#include "headers/UnreadableFile.h"

namespace {

// Compares bytes, so "Z" sorts before "a" and names differing only in case are not equal here,
// unlike in FindWithIndex.
bool NameBefore(const CGroup* a, const CGroup* b)
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

// A text field into a string; "" when absent.
std::string ReadText(FILE* file)
{
    char* text = ReadLengthString(file);
    std::string out = text ? text : "";
    // The block is the caller's to release, and with delete[]. A null one and an empty text give
    // the same result, so a missing field looks like an empty one.
    delete[] text;
    return out;
}

// The same for a text that may be a password in clear (the form of version 7 files): the
// block it was read into is wiped before it goes back.
std::string ReadSecretText(FILE* file)
{
    char* text = ReadLengthString(file);
    if (!text) return std::string();
    std::string out = text;
    WipeBytes(text, out.size());
    delete[] text;
    return out;
}

// The stream buffer of a file that holds a password: stdio's own would go back to the
// heap with the file's bytes in it when the file is closed.
struct WipedStreamBuffer {
    char bytes[4096];
    ~WipedStreamBuffer() { WipeBytes(bytes, sizeof bytes); }
};

} // namespace

char* ReadLengthString(FILE* file)
{
    return ReadStringFromStream(file);
}

uint32_t ReadUInt32(FILE* file)
{
    return ReadU32FromStream(file);
}

bool WriteUInt32(FILE* file, uint32_t value)
{
    // Low byte first whatever the processor: 0x01020304 goes out as 04 03 02 01.
    unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return std::fwrite(b, 1, 4, file) == 4;
}

// The length goes first in 32 bits, then the bytes without a terminating zero: "abc" takes 4 + 3
// bytes. Null and empty text both become a bare length of 0.
bool WriteLengthString(FILE* file, const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (!WriteUInt32(file, static_cast<uint32_t>(length)))
        return false;
    return length == 0 || std::fwrite(text, 1, length, file) == length;
}

// ---- CGroup ----

CGroup::CGroup() = default;

// The three positions start out in step: a next article of 101 gives 101 as highest scanned and
// 100 as highest downloaded.
CGroup::CGroup(const char* name, ArticleNumber next, const char* search, const char* filter, const char* folder,
               const char* reserved)
    : m_name(name ? name : ""), m_highestScanned(next), m_highestDownloaded(next.Value() - 1), m_nextArticle(next),
      m_folder(folder ? folder : ""), m_reserved(reserved ? reserved : "")
{
    m_search.SetText(search);
    m_filter.SetText(filter);
}

CGroup::~CGroup() = default;

// Drops the links without touching the neighbours, so a group still in a list must be unlinked
// first. The search and filter expressions stay; Read sets both itself.
void CGroup::Clear()
{
    m_name.clear();
    m_folder.clear();
    m_reserved.clear();
    m_next = m_prev = nullptr;
    m_nextArticle = 0;
    m_highestScanned = 0;
    // Max is 0 - 1 modulo 2^64, so adding 1 in CommitArticleNumbers gives 0 again, the next
    // article set above.
    m_highestDownloaded = ArticleNumber::Max();
}

// An empty name gives false, which Load takes as the end of the list. Fields that the given
// version lacks stay as Clear left them.
bool CGroup::Read(FILE* file, uint32_t version)
{
    Clear();
    m_name = ReadText(file);
    if (m_name.empty())
        return false;
    // Decimal text carries the full 64 bits. A text that does not parse leaves the number at 0.
    if (version >= 12) {
        std::string digits = ReadText(file);
        ArticleNumber n;
        if (!digits.empty())
            n.Parse(digits.c_str());
        m_nextArticle = n;
    } else {
        // Older files held the number in 32 bits, unsigned: widen without a sign.
        m_nextArticle = static_cast<uint64_t>(ReadUInt32(file));
    }
    // The file holds the next article alone; the other two positions are derived from it, as in
    // the constructor: 500 gives 500 scanned and 499 downloaded.
    m_highestScanned = m_nextArticle;
    m_highestDownloaded = m_nextArticle.Value() - 1;
    std::string search = ReadText(file), filter = ReadText(file);
    // An unset expression and an empty one are both stored with length 0, so both come back as
    // null.
    m_search.SetText(search.empty() ? nullptr : search.c_str());
    m_filter.SetText(filter.empty() ? nullptr : filter.c_str());
    if (version >= 3)
        m_folder = ReadText(file);
    if (version >= 4)
        m_reserved = ReadText(file);
    return true;
}

// The record has no field tags, so the order here must stay the one Read expects from version 12
// on. The first failed write stops the rest.
bool CGroup::Write(FILE* file) const
{
    return WriteLengthString(file, m_name.c_str()) && WriteLengthString(file, m_nextArticle.ToString().c_str()) &&
           WriteLengthString(file, m_search.GetText()) && WriteLengthString(file, m_filter.GetText()) &&
           WriteLengthString(file, m_folder.c_str()) && WriteLengthString(file, m_reserved.c_str());
}

// ---- CGroupList ----

namespace {
// Each constructed list takes the next number as its identity. TakeEditedCopy compares it to learn
// whether a copy was made from this very list; an address could be reused by a later list.
std::atomic<uint64_t> gNextListIdentity{1};
}

CGroupList::CGroupList() : m_identity(gNextListIdentity.fetch_add(1)) {}

CGroupList::~CGroupList()
{
    DeleteAll();
    // The clear password must not stay behind in the freed block.
    WipeString(m_password);
}

// Each successor is read before its group is deleted. Pointers to groups handed out earlier are
// invalid afterwards, so m_current is dropped too; m_currentIndex is left to the callers.
void CGroupList::DeleteAll()
{
    CGroup* g = m_head;
    while (g) {
        CGroup* next = g->m_next;
        delete g;
        g = next;
    }
    m_head = m_tail = m_current = nullptr;
    m_count = 0;
}

// Walks from the head, so the cost grows with the index. Null outside 0 to m_count - 1.
CGroup* CGroupList::GetAt(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    CGroup* g = m_head;
    for (int i = 0; g && i < index; ++i)
        g = g->m_next;
    return g;
}

CGroup* CGroupList::Find(const char* name) const
{
    CGroup* g = nullptr;
    return FindWithIndex(name, &g, nullptr) ? g : nullptr;
}

// The first match in list order wins, and case is ignored. On failure the group comes back as
// null, but the index keeps whatever the caller had in it.
bool CGroupList::FindWithIndex(const char* name, CGroup** group, int* index) const
{
    if (group)
        *group = nullptr;
    if (!name)
        return false;
    int i = 0;
    for (CGroup* g = m_head; g; g = g->m_next, ++i) {
        if (EqualNoCase(g->GetName(), name)) {
            if (group)
                *group = g;
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Takes ownership: the group must come from new and be in no list, because its links are
// overwritten here and DeleteAll deletes it later. A name already present is not looked for.
void CGroupList::Add(CGroup* group)
{
    if (!group)
        return;
    group->m_next = nullptr;
    group->m_prev = m_tail;
    if (m_tail)
        m_tail->m_next = group;
    else
        m_head = group;
    m_tail = group;
    ++m_count;
}

// The group must be in this list, since a missing neighbour is taken to mean that it is the head
// or the tail. Neither deletes it nor touches m_current, so Move can put the same group back while
// it stays current.
void CGroupList::Unlink(CGroup* group)
{
    if (group->m_prev)
        group->m_prev->m_next = group->m_next;
    else
        m_head = group->m_next;
    if (group->m_next)
        group->m_next->m_prev = group->m_prev;
    else
        m_tail = group->m_prev;
    group->m_next = group->m_prev = nullptr;
    --m_count;
}

// Returns the group after the removed one, so a caller can remove while walking. It is read before
// Unlink, which clears the links. With deleteIt false the group passes to the caller.
CGroup* CGroupList::Remove(CGroup* group, bool deleteIt)
{
    if (!group)
        return nullptr;
    CGroup* following = group->m_next;
    Unlink(group);
    if (m_current == group)
        m_current = nullptr;
    if (deleteIt)
        delete group;
    return following;
}

// Here to is the index the group has afterwards. With A B C D, moving 0 to 2 first leaves B C D,
// then puts A before the group now at 2, giving B C A D.
bool CGroupList::Move(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_count || to >= m_count || from == to)
        return false;
    CGroup* g = GetAt(from);
    Unlink(g);
    // Unlink has lowered m_count by one, so the former last index now equals it and means the end
    // of the list.
    if (to >= m_count) {
        Add(g);
        return true;
    }
    CGroup* before = GetAt(to);
    g->m_next = before;
    g->m_prev = before->m_prev;
    if (before->m_prev)
        before->m_prev->m_next = g;
    else
        m_head = g;
    before->m_prev = g;
    // Makes up for the decrement in Unlink; the branch above gets this from Add.
    ++m_count;
    return true;
}

// Appends behind the groups already here. The copies derive their scanned and downloaded positions
// from the next article instead of taking them over. The other list must not be this one, as the
// walk would never reach the end of a list growing with it.
void CGroupList::CopyGroupsFrom(const CGroupList& other)
{
    for (const CGroup* g = other.m_head; g; g = g->m_next) {
        CGroup* copy = new (std::nothrow) CGroup(g->GetName(), g->m_nextArticle, g->m_search.GetText(),
                                                 g->m_filter.GetText(), g->m_folder.c_str(), g->m_reserved.c_str());
        if (copy)
            Add(copy);
    }
}

namespace {

// Everything of a group but its links and its origin.
void CopyGroupValues(CGroup& to, const CGroup& from)
{
    to.m_name = from.m_name;
    to.m_search.SetText(from.m_search.GetText());
    to.m_filter.SetText(from.m_filter.GetText());
    to.m_highestScanned = from.m_highestScanned;
    to.m_highestDownloaded = from.m_highestDownloaded;
    to.m_nextArticle = from.m_nextArticle;
    to.m_folder = from.m_folder;
    to.m_reserved = from.m_reserved;
}

// The list values the list properties edit.
void CopyEditedListValues(CGroupList& to, const CGroupList& from)
{
    to.m_server = from.m_server;
    to.m_port = from.m_port;
    to.m_user = from.m_user;
    // The old clear text is wiped before the assignment, which may release its block. An equal
    // password is left where it is.
    if (to.m_password != from.m_password) {
        WipeString(to.m_password);
        to.m_password = from.m_password;
    }
    to.m_search.SetText(from.m_search.GetText());
    to.m_filter.SetText(from.m_filter.GetText());
    to.m_folder = from.m_folder;
    to.m_createSubfolders = from.m_createSubfolders;
    to.SetNextListName(from.GetNextListName());
}

} // namespace

// Replaces the contents by a working copy whose groups are separate objects, so edits do not reach
// the other list until it takes them back through TakeEditedCopy. The current group becomes the
// matching copy.
void CGroupList::CopyForEditing(const CGroupList& other)
{
    DeleteAll();
    CopyEditedListValues(*this, other);
    m_reserved = other.m_reserved;
    m_textArticles = other.m_textArticles;
    m_startFromLast = other.m_startFromLast;
    m_loop = other.m_loop;
    m_savedCurrentName = other.m_savedCurrentName;
    m_unreadablePath = other.m_unreadablePath;
    // Without a combo box, selecting a group in the copy sends no messages to a window.
    m_combo = nullptr;
    m_copyOf = other.m_identity;
    for (CGroup* g = other.m_head; g; g = g->m_next) {
        CGroup* copy = new (std::nothrow) CGroup();
        if (!copy)
            continue;
        CopyGroupValues(*copy, *g);
        // Records the original's address and its positions at this moment; TakeEditedCopy needs
        // them to tell an edited number from one that moved on in the list.
        copy->m_origin = {g, g->m_highestScanned, g->m_highestDownloaded, g->m_nextArticle};
        Add(copy);
        if (g == other.m_current) {
            m_current = copy;
            m_currentIndex = other.m_currentIndex;
        }
    }
}

// Works in three passes: edited groups are matched to their originals, originals missing from the
// copy are dropped or kept, and the list is relinked in the edited order. Values are written into
// the existing objects, so pointers to a kept group stay valid.
bool CGroupList::TakeEditedCopy(const CGroupList& edited, bool (*mayDrop)(CGroup*, void*), void* context)
{
    // The copy's origins point into the list it was made from; in any other list they
    // could only match groups by the chance of a reused address.
    if (edited.m_copyOf != m_identity)
        return false;
    std::vector<CGroup*> before;
    for (CGroup* g = m_head; g; g = g->m_next)
        before.push_back(g);
    std::vector<CGroup*> order;
    std::vector<bool> kept(before.size(), false);
    for (const CGroup* e = edited.m_head; e; e = e->m_next) {
        // Only a group still in this list is taken as the original; the pointer is compared,
        // never followed, before that.
        size_t at = 0;
        // The test of kept lets an original be taken once; a second edited group with the same
        // origin ends up as a new group.
        while (at < before.size() && (before[at] != e->m_origin.group || kept[at]))
            ++at;
        if (at == before.size()) {
            CGroup* added = new (std::nothrow) CGroup();
            if (!added)
                continue;
            CopyGroupValues(*added, *e);
            order.push_back(added);
            continue;
        }
        kept[at] = true;
        CGroup* g = before[at];
        // Positions not edited keep their live value. If the copy was made at next article 100 and
        // the list has since reached 150, an edited group still at 100 leaves 150 in place, while
        // one set to 0 gives 0.
        const ArticleNumber scanned = g->m_highestScanned, downloaded = g->m_highestDownloaded,
                            next = g->m_nextArticle;
        CopyGroupValues(*g, *e);
        if (e->m_highestScanned == e->m_origin.highestScanned)
            g->m_highestScanned = scanned;
        if (e->m_highestDownloaded == e->m_origin.highestDownloaded)
            g->m_highestDownloaded = downloaded;
        if (e->m_nextArticle == e->m_origin.nextArticle)
            g->m_nextArticle = next;
        order.push_back(g);
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (kept[i])
            continue;
        // A group the callback refuses to drop goes behind those of the edited order. Without a
        // callback the missing ones are all deleted.
        if (mayDrop && !mayDrop(before[i], context)) {
            order.push_back(before[i]);
            continue;
        }
        if (m_current == before[i])
            m_current = nullptr;
        delete before[i];
    }
    // The old chain can simply be forgotten: order holds the surviving groups, and Add sets both
    // links and counts again from 0.
    m_head = m_tail = nullptr;
    m_count = 0;
    for (CGroup* g : order)
        Add(g);
    // The current group may have changed its place, so its index is searched anew; if it was
    // dropped, the first group takes over.
    m_currentIndex = 0;
    int index = 0;
    for (CGroup* g = m_head; g; g = g->m_next, ++index)
        if (g == m_current)
            m_currentIndex = index;
    if (!m_current) {
        m_current = m_head;
        m_currentIndex = 0;
    }
    CopyEditedListValues(*this, edited);
    return true;
}

// The caller releases the array with delete[], while the groups in it still belong to the list,
// whose links are untouched. Groups of equal name come in no particular order.
CGroup** CGroupList::SortedArray(const char* caption)
{
    CGroup** all = new (std::nothrow) CGroup*[m_count];
    if (!all) {
        ErrorBox("Could not allocate memory", caption);
        return nullptr;
    }
    int n = 0;
    for (CGroup* g = m_head; g && n < m_count; g = g->m_next)
        all[n++] = g;
    std::sort(all, all + n, NameBefore);
    return all;
}

// Rebuilds just the links, so the groups keep their addresses and m_current still points at the
// same one.
void CGroupList::SortGroupList()
{
    if (m_count == 0) {
        ErrorBox("Attempt to sort empty list", "SortGroupList");
        return;
    }
    CGroup** all = SortedArray("SortGroupList");
    if (!all)
        return;
    int n = m_count;
    m_head = all[0];
    m_tail = all[n - 1];
    for (int i = 0; i < n; ++i) {
        all[i]->m_prev = i ? all[i - 1] : nullptr;
        all[i]->m_next = i + 1 < n ? all[i + 1] : nullptr;
    }
    delete[] all;
}

// Returns no array: it removes groups whose names are exactly equal, case included, and leaves the
// others in their list order. 1 when the pass was made, 0 for an empty list or when memory ran
// out.
int CGroupList::GetSortedGroupArray()
{
    if (m_count == 0)
        return 0;
    CGroup** all = SortedArray("GetSortedGroupArray");
    if (!all)
        return 0;
    int n = m_count;
    // Walk each run of equal names from its end; one group per run survives.
    int end = n;
    while (end > 0) {
        int start = end - 1;
        // For the sorted names a, a, b the first run is index 2 alone and the second covers 0 and
        // 1.
        while (start > 0 && std::strcmp(all[start - 1]->GetName(), all[end - 1]->GetName()) == 0)
            --start;
        CGroup* keep = all[start];
        // The current group survives within its run, since Remove would otherwise clear m_current.
        for (int i = start; i < end; ++i)
            if (all[i] == m_current)
                keep = all[i];
        for (int i = start; i < end; ++i)
            if (all[i] != keep)
                Remove(all[i], true);
        // Entries from start upward may now point to deleted groups; the next round reads only
        // below it.
        end = start;
    }
    delete[] all;
    return 1;
}

// Resetting the box also clears its selection, so the current group has to be selected again
// afterwards. Without a box there is nothing to do, which counts as success.
bool CGroupList::FillComboBox()
{
    HWND combo = static_cast<HWND>(m_combo);
    if (!combo)
        return true;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const CGroup* g = m_head; g; g = g->m_next)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g->GetName()));
    return true;
}

// Sets the current group, the selection in the box and the name a later session resumes from. The
// index is not set here, so callers set m_currentIndex themselves. False just for a null group.
bool CGroupList::SetCurrentGroup(CGroup* group)
{
    m_current = group;
    if (!group) {
        m_savedCurrentName.clear();
        return false;
    }
    HWND combo = static_cast<HWND>(m_combo);
    if (combo && !group->m_name.empty()) {
        // Looking up the name works whatever order the box keeps; -1 makes the search cover it
        // from the first item. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not come back as
        // a choice by the user.
        LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(group->GetName()));
        if (at != CB_ERR)
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // After the last group a resumed session starts again at the first.
    if (group == m_tail && m_head && !m_head->m_name.empty())
        m_savedCurrentName = m_head->m_name;
    else
        m_savedCurrentName = group->m_name;
    return true;
}

bool CGroupList::GoFirst()
{
    m_currentIndex = 0;
    if (!m_head)
        return false;
    return SetCurrentGroup(m_head);
}

bool CGroupList::SetCurrentIndex(int n)
{
    m_currentIndex = n;
    CGroup* g = m_head;
    // The test of m_next stops the walk at the last group, so an n past the end selects that one;
    // a negative n selects the first.
    for (int i = 0; g && g->m_next && i < n; ++i)
        g = g->m_next;
    SetCurrentGroup(g);
    return true;
}

// An unknown name leaves the current group and its index unchanged.
bool CGroupList::SelectGroupByName(const char* name)
{
    CGroup* g = nullptr;
    int index = 0;
    if (!FindWithIndex(name, &g, &index))
        return false;
    m_currentIndex = index;
    return SetCurrentGroup(g);
}

bool CGroupList::SelectSavedCurrentGroup()
{
    if (!m_savedCurrentName.empty()) {
        // The copy keeps the name intact while SetCurrentGroup assigns m_savedCurrentName.
        std::string name = m_savedCurrentName;
        if (SelectGroupByName(name.c_str()))
            return true;
    }
    // False tells the caller that the saved name was not used and the start of the list was tried
    // instead.
    GoFirst();
    return false;
}

const char* CGroupList::GetCurrentName() const
{
    return m_current ? m_current->GetName() : "";
}

ArticleNumber CGroupList::GetCurrentNext() const
{
    return m_current ? m_current->m_nextArticle : ArticleNumber(0);
}

bool CGroupList::ResetArticleNumbers()
{
    for (CGroup* g = m_head; g; g = g->m_next) {
        g->m_nextArticle = 0;
        g->m_highestScanned = 0;
        g->m_highestDownloaded = ArticleNumber::Max();
    }
    return true;
}

void CGroupList::CommitArticleNumbers(int mode)
{
    if (mode == kCommitLeaveUnchanged)
        return;
    for (CGroup* g = m_head; g; g = g->m_next) {
        // Highest downloaded names the last article done, so the next is one further: 499 gives
        // 500, and Max wraps to 0. Highest scanned starts out equal to the next article and is
        // taken as it is.
        if (mode == kCommitHighestDownloaded)
            g->m_nextArticle = g->m_highestDownloaded.Value() + 1;
        else
            g->m_nextArticle = g->m_highestScanned;
    }
}

// The numbers are committed before the writing so that the file gets the new ones; this changes
// the groups in memory too, unless the mode leaves them unchanged.
bool CGroupList::Save(const char* path, int mode)
{
    if (!path || !*path)
        return false;
    // Load notes the path of a file it could neither take over nor move aside. Saving the list
    // under a different path still works.
    if (!m_unreadablePath.empty() && Paths::IsSamePath(m_unreadablePath.c_str(), path)) {
        ErrorLogPrintf("%T CGroupList::Save: \"%s\" could not be read; it is not replaced\n", path);
        return false;
    }
    CommitArticleNumbers(mode);
    // New saves seal the password for this user; the reader takes every older form.
    std::string password = m_password.empty() ? std::string() : ProtectPassword(m_password.c_str());
    return SafeSave(path, [this, &password](FILE* f) {
        // Load knows the fields by their position alone, so both orders must stay the same; a new
        // field needs a higher kVersion and a version test there.
        bool ok = WriteUInt32(f, kMagic) && WriteUInt32(f, kVersion) && WriteLengthString(f, m_search.GetText()) &&
                  WriteLengthString(f, m_filter.GetText()) && WriteLengthString(f, m_folder.c_str()) &&
                  WriteLengthString(f, m_reserved.c_str()) && WriteUInt32(f, m_createSubfolders) &&
                  WriteLengthString(f, m_server.c_str()) && WriteUInt32(f, m_port) &&
                  WriteLengthString(f, m_user.c_str()) && WriteLengthString(f, password.c_str()) &&
                  WriteLengthString(f, m_nextListName.c_str()) && WriteUInt32(f, m_textArticles) &&
                  WriteLengthString(f, m_savedCurrentName.c_str()) && WriteUInt32(f, m_startFromLast ? 1 : 0) &&
                  WriteUInt32(f, static_cast<uint32_t>(m_count));
        for (const CGroup* g = m_head; ok && g; g = g->m_next)
            ok = g->Write(f);
        return ok;
    });
}

// Damaged means the file was moved aside, so its path is free for a save; Unreadable means it
// stays in place and m_unreadablePath keeps Save off it. When the opening, the leading mark or the
// version fails, the list keeps the groups it had.
DataFileStatus CGroupList::Load(const char* path, bool sort)
{
    if (!path || !*path)
        return DataFileStatus::Absent;
    m_unreadablePath.clear();
    WipedStreamBuffer streamBuffer;   // outlives the file: wiped after every fclose below
    FILE* f = std::fopen(path, "rb");
    // The buffer has to be set before the first read from the stream.
    if (f)
        std::setvbuf(f, streamBuffer.bytes, _IOFBF, sizeof streamBuffer.bytes);
    if (!f) {
        DataFileStatus status = StatusOfFailedOpen(path);
        if (status == DataFileStatus::Unreadable) {
            m_unreadablePath = path;
            ErrorLogPrintf("%T CGroupList::Load: \"%s\" exists but cannot be read; it is left alone\n", path);
        }
        return status;
    }
    if (ReadUInt32(f) != kMagic) {
        // Not a group list at all: whatever it is, it is not ours to replace.
        std::fclose(f);
        m_unreadablePath = path;
        return DataFileStatus::Unreadable;
    }
    uint32_t version = ReadUInt32(f);
    if (version < 2 || version > kVersion) {
        std::fclose(f);
        PWMessageBox(nullptr, "The group list is incompatible with this version of Pellwick.  You need to upgrade.",
                     nullptr, MB_OK);
        // A later save to this path must not destroy a list this version cannot read.
        if (!MoveUnreadableFileAside(path, version > kVersion ? "was written by a newer version" : "has an unknown version",
                                     "CGroupList::Load")) {
            m_unreadablePath = path;
            return DataFileStatus::Unreadable;
        }
        return DataFileStatus::Damaged;
    }
    std::string search = ReadText(f), filter = ReadText(f);
    m_search.SetText(search.empty() ? nullptr : search.c_str());
    m_filter.SetText(filter.empty() ? nullptr : filter.c_str());
    // A field the file's version does not have leaves the list's present value as it was.
    if (version >= 3)
        m_folder = ReadText(f);
    if (version >= 4)
        m_reserved = ReadText(f);
    if (version >= 5)
        m_createSubfolders = ReadUInt32(f);
    if (version >= 6) {
        m_server = ReadText(f);
        m_port = ReadUInt32(f);
    }
    if (version >= 7) {
        m_user = ReadText(f);
        std::string stored = ReadSecretText(f);
        // The password held before is wiped, not left in the block the new one replaces.
        WipeString(m_password);
        // From version 8 on the stored text has to go through UnprotectPassword; in version 7 it
        // is the password itself.
        m_password = version == 7 ? stored : UnprotectPassword(stored.c_str());
        WipeString(stored);
    }
    if (version >= 9)
        SetNextListName(ReadText(f).c_str());
    if (version >= 10)
        m_textArticles = ReadUInt32(f);
    if (version >= 11) {
        SetCurrentGroupName(ReadText(f).c_str());
        m_startFromLast = ReadUInt32(f) == 1;
    }
    // The groups of the file replace any the list held.
    DeleteAll();
    uint32_t stored = ReadUInt32(f);
    // Reads on until a record yields no name instead of counting up to stored; the count serves as
    // a check afterwards.
    for (;;) {
        CGroup* g = new (std::nothrow) CGroup();
        if (!g)
            break;
        if (!g->Read(f, version)) {
            delete g;
            break;
        }
        Add(g);
    }
    // Bytes left behind the last group mean that the reading stopped inside the file. Since fgetc
    // also gives EOF on an error, ferror is asked separately, and both before the stream is
    // closed.
    bool cleanEnd = std::fgetc(f) == EOF;
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        // A read that failed part-way says nothing about the rest of the file.
        DeleteAll();
        m_unreadablePath = path;
        ErrorLogPrintf("%T CGroupList::Load: reading \"%s\" failed; it is left alone\n", path);
        return DataFileStatus::Unreadable;
    }
    DataFileStatus status = DataFileStatus::Read;
    // With 12 groups stored and 9 read, the file counts as damaged even if it ended cleanly after
    // the ninth. More groups than stored are accepted.
    if (!cleanEnd || static_cast<uint32_t>(m_count) < stored) {
        status = DataFileStatus::Damaged;
        if (!MoveUnreadableFileAside(path, "is damaged (the groups before the damage were kept)", "CGroupList::Load")) {
            m_unreadablePath = path;
            status = DataFileStatus::Unreadable;
        }
    }
    if (sort)
        SortGroupList();
    return status;
}
