#pragma once
// Group lists (".lst"): the newsgroups one search session works through, with the server
// and login to use, list-wide and per-group search and filter expressions, download
// folders and each group's next article number. The list is a doubly linked chain of
// CGroup objects that it owns; it also tracks the current group while a session steps
// through it and fills the session's group combo box. GUI thread only.
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/DataFileStatus.h"
#include "headers/ArticleRange.h"
#include "headers/SearchString.h"

class CGroup {
public:
    CGroup();
    CGroup(const char* name, ArticleNumber next, const char* search, const char* filter, const char* folder,
           const char* reserved);
    virtual ~CGroup();
    CGroup(const CGroup&) = delete;
    CGroup& operator=(const CGroup&) = delete;

    void Clear();
    bool Read(FILE* file, uint32_t version);
    bool Write(FILE* file) const;

    const char* GetName() const { return m_name.c_str(); }

    SearchString m_search;
    SearchString m_filter;
    CGroup* m_next = nullptr;
    CGroup* m_prev = nullptr;
    std::string m_name;
    ArticleNumber m_highestScanned;
    ArticleNumber m_highestDownloaded;
    ArticleNumber m_nextArticle;
    std::string m_folder;
    std::string m_reserved;

    // Set by CGroupList::CopyForEditing (never stored in the file): the group this one is a
    // copy of, and its next-article numbers as copied, which tell the editor's changes from
    // those the owner of the original made meanwhile.
    struct Origin {
        CGroup* group = nullptr;
        ArticleNumber highestScanned;
        ArticleNumber highestDownloaded;
        ArticleNumber nextArticle;
    } m_origin;
};

class CGroupList {
public:
    static const uint32_t kMagic = 0x0A0B0C0D;
    static const uint32_t kVersion = 12;
    // Commit modes (setting "RememberHighest").
    enum { kCommitHighestScanned = 0, kCommitHighestDownloaded = 1, kCommitLeaveUnchanged = 3 };

    CGroupList();
    virtual ~CGroupList();
    CGroupList(const CGroupList&) = delete;
    CGroupList& operator=(const CGroupList&) = delete;

    int GetCount() const { return m_count; }
    CGroup* GetHead() const { return m_head; }
    CGroup* GetAt(int index) const;
    CGroup* Find(const char* name) const;
    bool FindWithIndex(const char* name, CGroup** group, int* index) const;
    void Add(CGroup* group);
    CGroup* Remove(CGroup* group, bool deleteIt);
    bool Move(int from, int to);
    void CopyGroupsFrom(const CGroupList& other);
    // For an editor that must change nothing until OK: every value and group of other, each
    // group's m_origin naming the group of other it copies. No combo box.
    void CopyForEditing(const CGroupList& other);
    // Takes back what the editor changed in a copy of this list (CopyForEditing): the groups
    // in the copy's order with its names, expressions and folders, and the list values the
    // list properties edit. A group that stayed keeps its object here, so pointers to it held
    // elsewhere (queued articles, the current group) stay valid; its next-article numbers
    // change only where the editor changed them. A group the editor added is copied in; one
    // it dropped is deleted when mayDrop allows (null: always), else kept at the end.
    // False, and nothing taken, when edited is not a copy of this very list object (another
    // list made later at the same address included).
    bool TakeEditedCopy(const CGroupList& edited, bool (*mayDrop)(CGroup* group, void* context), void* context);
    void SortGroupList();
    int GetSortedGroupArray();
    bool FillComboBox();
    void SetComboBox(void* combo) { m_combo = combo; }

    bool SetCurrentGroup(CGroup* group);
    CGroup* GetCurrentGroup() const { return m_current; }
    bool GoFirst();
    bool SetCurrentIndex(int n);
    int GetCurrentIndex() const { return m_currentIndex; }
    bool SelectGroupByName(const char* name);
    bool SelectSavedCurrentGroup();
    const char* GetCurrentName() const;
    ArticleNumber GetCurrentNext() const;
    void SetNextListName(const char* name) { m_nextListName = name ? name : ""; }
    const char* GetNextListName() const { return m_nextListName.c_str(); }
    void SetCurrentGroupName(const char* name) { m_savedCurrentName = name ? name : ""; }
    const char* GetCurrentGroupName() const { return m_savedCurrentName.c_str(); }

    bool ResetArticleNumbers();
    void CommitArticleNumbers(int mode);
    // Read: loaded. Damaged: a newer version or a damaged record; the file was moved aside
    // and the groups before the damage are in the list. Absent: no such file. Unreadable:
    // the file exists but could not be read (locked, no access) or is not a group list; it
    // is left alone, and Save refuses that path until a later Load of it succeeds.
    DataFileStatus Load(const char* path, bool sort);
    bool Save(const char* path, int mode);

    // List-wide values (plain password in memory).
    std::string m_user;
    std::string m_password;
    std::string m_server;
    uint32_t m_port = 0;
    std::string m_folder;
    std::string m_reserved;
    uint32_t m_createSubfolders = 0;
    SearchString m_search;
    SearchString m_filter;
    uint32_t m_textArticles = 0;
    bool m_startFromLast = false;
    bool m_loop = false;

private:
    void DeleteAll();
    void Unlink(CGroup* group);
    // Groups in name order (strcmp); null for an empty list or when out of memory.
    CGroup** SortedArray(const char* caption);

    void* m_combo = nullptr;
    CGroup* m_current = nullptr;
    std::string m_nextListName;
    std::string m_savedCurrentName;
    int m_count = 0;
    int m_currentIndex = 0;
    CGroup* m_head = nullptr;
    CGroup* m_tail = nullptr;
    std::string m_unreadablePath;   // the file a Load could not read: never saved over
    // Tells this list from any other, one freed before it at the same address included: a
    // copy for editing names the list it was made from by it.
    uint64_t m_identity;
    uint64_t m_copyOf = 0;
};

// The record routines of the group-list file on C streams.
char* ReadLengthString(FILE* file);
uint32_t ReadUInt32(FILE* file);
bool WriteUInt32(FILE* file, uint32_t value);
bool WriteLengthString(FILE* file, const char* text);
