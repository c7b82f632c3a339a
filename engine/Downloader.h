#pragma once
// A search session's downloader: turns its download queue into article downloads over up
// to 32 news-server connections ("slots"). It decides which queued article goes to which
// slot, checks before each one whether it is still wanted, builds the part file's name and
// the connection's parameters, and when a slot ends its article deletes the item or makes
// it available again and fills the free slot. GUI thread only, driven by the connections'
// window-message events; nothing is locked.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connections/CPWNNTP.h"
#include "engine/DownloadQueue.h"

class CDownloader;
class CGroup;
class CGroupList;
class CListLog;
class SearchString;

// Program-wide: the downloader and the slots write their debug lines while these are set.
extern unsigned char g_DownloaderLogOn;
extern unsigned char g_SlotLogOn;

// What the downloader asks of its search session. The session implements it; tests give
// a stand-in.
class DownloadSession {
public:
    virtual ~DownloadSession() = default;
    // The session's time limit has been reached: no new article is started.
    virtual bool IsTimeUp() = 0;
    // The part file of this name, part and total is already in the Parts folder.
    virtual bool DoesPartFileExist(const char* name, int part, int total, CGroupList* list, CGroup* group) = 0;
    // The decoded file of this name is already in the download folder.
    virtual bool DoesAttachmentExist(const char* name, CGroupList* list, CGroup* group) = 0;
    // A part-file base name not yet in use, for an article whose subject names no file.
    virtual std::string MakeTempPictureName(CGroupList* list, CGroup* group, int part, int total) = 0;
    virtual std::string PartsDirCPP(CGroupList* list, CGroup* group) = 0;
    virtual std::string AttachmentsDir(CGroupList* list, CGroup* group) = 0;
};

// The finished callback: called with its two words once no slot is busy after an article.
using DownloaderCallback = void (*)(uintptr_t word1, uintptr_t word2);

class CSlot {
public:
    CSlot(CDownloader* owner, const char* dialEntry, const char* dialUser, const char* dialPassword,
          CListLog* userLog);
    ~CSlot();
    CSlot(const CSlot&) = delete;
    CSlot& operator=(const CSlot&) = delete;

    bool GetArticle(uint32_t id, CQueueAdditional* additional, const char* fileName, const char* partsFolder,
                    const char* downloadFolder, const char* server, const char* user, const char* password,
                    const char* group, int part, int total, ArticleNumber number, int purpose, int xover,
                    const SearchString* headerFilter, const char* queueSubject, int port);
    // The connection's end-of-job callback (value1: the slot).
    static void Finished(uintptr_t value1, uintptr_t value2);
    void OnFinished();
    bool Stop();
    bool IsBusy() const { return m_Busy || m_Connection.IsJobActive(); }
    bool CloseIfIdle();

    uint32_t GetId() const { return m_Id; }
    CPWNNTP& Connection() { return m_Connection; }
    const CPWNNTP& Connection() const { return m_Connection; }

private:
    uint32_t m_Id = 0;
    bool m_Busy = false;
    CPWNNTP m_Connection;
    CDownloader* m_Owner;
};

class CDownloader {
public:
    enum { kSlots = 32 };

    CDownloader(int maxConnections, CDownloadQueue* queue, const char* dialEntry, const char* dialUser,
                const char* dialPassword, DownloaderCallback finished, uintptr_t word1, uintptr_t word2,
                CGroupList* groups, const SearchString* headerFilter, int ignored, CListLog* userLog,
                DownloadSession* session);
    ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // Program-wide limits.
    static void SetMaxConnections(int n);
    static void SetDynamicConnections(int n);
    static int GetMaxConnections();
    static int GetDynamicConnections();
    // The maximum, or with "dynadjust" on the smaller of it and the dynamic limit.
    static int GetEffectiveLimit();

    bool AddArticle(CQueueAdditional* additional, CGroup* group, const CArticleInfo* article, bool atFront,
                    int purpose);
    bool Go();
    bool FillAllSlots();
    bool DGA(uint32_t id, int slot);
    bool HandleSlotsChange();
    bool CloseUnneded();
    void OnFinishedArticle(uint32_t id, bool keep);
    // A slot's end of article travels as a posted note (so a run of articles that end at
    // once does not nest calls); these count the notes on their way.
    void NotePosted() { ++m_PendingNotes; }
    void NoteDropped() { --m_PendingNotes; }
    void OnFinishedNote(uint32_t id, bool keep, const CSlot* slot);
    void OnNextArticle();
    bool StopAll();
    void StopId(uint32_t id);
    bool SetArticleState(uint32_t id, int state);
    bool ShowList(int show);

    int GetBusySlotCount() const;
    int GetOpenSlotCount() const;
    int GetActiveSlotCount() const;
    int GetDownloadingSlotCount() const;
    int FindIdleConnectedSlot() const;

    const TransferProgress* FindSlotInfo(uint32_t id) const;
    bool CollectActiveIds(std::vector<const TransferProgress*>& out) const;

    CSlot* GetSlot(int i) const { return i >= 0 && i < kSlots && m_Slots ? m_Slots[i] : nullptr; }
    CDownloadQueue* GetQueue() const { return m_Queue; }
    void SetGroupList(CGroupList* groups) { m_Groups = groups; }
    CListLog* GetUserLog() const { return m_UserLog; }
    int GetConfiguredSlots() const { return m_ConfiguredSlots; }
    // The window every slot's connection sends its session messages to (its session's
    // page, so one session's logon failure never stops another); null: none.
    void SetSessionWindow(HWND window);
    HWND GetSessionWindow() const { return m_SessionWindow; }

    // The start-at record of the Start At dialog.
    FILETIME m_StartAt;
    unsigned char m_StartAtBlock = 1;
    unsigned char m_Paused = 0;

private:
    CDownloadQueue* m_Queue;
    CSlot** m_Slots;
    CGroupList* m_Groups;
    const SearchString* m_HeaderFilter;
    DownloadSession* m_Session;
    int m_ConfiguredSlots;
    DownloaderCallback m_Finished;
    uintptr_t m_Word1;
    uintptr_t m_Word2;
    CListLog* m_UserLog;
    int m_PendingNotes = 0;
    // Set by a note whose slot an earlier note's fill already gave its next article, for
    // the one fill that note leads to: a full set of slots then is no warning.
    bool m_RefilledNote = false;
    HWND m_SessionWindow = nullptr;
};
