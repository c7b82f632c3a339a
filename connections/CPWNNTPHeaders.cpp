// The header job: a group's overview headers for the range a session asks for. Only the
// numbers the header cache does not already hold are asked of the server, one range at a
// time; each range's lines go into a temporary cache file that is merged into the group's
// cache file, and the requested range is then read back from the cache into the session's
// list. Without the cache the lines go straight into the list. Also the offline load of a
// group from its cache file.
#include "connections/CPWNNTP.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SystemUtil.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "foundation/Globals.h"
#include "headers/SearchString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

namespace {

const char* const kDefaultCacheFolder = "$(LocalAppData)Pellwick\\Cache\\";
// Lines between two refreshes of the receive count.
const int kStatusEvery = 25;
// The count is redrawn at most this often: setting a window's text costs as much as
// receiving and storing hundreds of lines, and a count redrawn thousands of times a
// second cannot be read anyway.
const uint64_t kStatusIntervalMs = 100;
// Lines between two looks at free memory (and repaints of the offline load).
const int kCheckEvery = 1000;
// Below this share of free physical memory a cache load stops.
const int kLowMemoryPercent = 5;
// Names drawn for a temporary file before creating it is given up.
const int kTempNameTries = 64;

bool LogOn()
{
    return g_LogOn || g_ILogOn;
}

// A server or group name as part of a cache file's name: a path separator would put the
// file (and the merge's renames and deletes) outside the cache folder. Group names come
// from the server's own lists.
bool IsCacheNamePart(const std::string& name)
{
    return name.find_first_of("\\/") == std::string::npos;
}

// The wait cursor for a scope, through the main window's hook.
class WaitCursor {
public:
    WaitCursor()
    {
        if (g_WaitCursor)
            g_WaitCursor(true);
    }
    ~WaitCursor()
    {
        if (g_WaitCursor)
            g_WaitCursor(false);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// One "%x%x%x" name part from three products of two pseudo-random numbers.
std::string RandomNamePart()
{
    char text[40];
    unsigned a = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
    unsigned b = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
    unsigned c = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
    snprintf(text, sizeof(text), "%x%x%x", a, b, c);
    return text;
}

// Gives a temporary file two fresh random names, the server part drawn first.
void NameTempCache(CXOverCacheFile& file)
{
    std::string server = RandomNamePart();
    std::string group = RandomNamePart();
    file.SetNames(server, group);
}

// The search and filter expressions of a header job in the order the caller gives them:
// search now, always, group, group list; filter now, always, group, group list, header,
// file name. Only the filter bits of "EDSF" apply here.
SearchOptions MakeFilter(SearchString* const* e)
{
    SearchOptions o;
    o.flags = GetEDSF() & (kSkipFilterNow | kSkipFilterAlways | kSkipFilterGroup |
                           kSkipFilterGroupList | kSkipHeaderFilter | kSkipFileNameFilter);
    if (e == nullptr)
        return o;
    o.searchNow = e[0];
    o.searchAlways = e[1];
    o.searchGroup = e[2];
    o.searchGroupList = e[3];
    o.filterNow = e[4];
    o.filterAlways = e[5];
    o.filterGroup = e[6];
    o.filterGroupList = e[7];
    o.headerFilter = e[8];
    o.fileNameFilter = e[9];
    return o;
}

// The text of a line after its head passes the expressions (no article, no poster, no
// twit list).
bool PassesFilter(const char* text, const SearchOptions& filter)
{
    static const CArticleInfo kNoArticle;
    return MatchArticle(kNoArticle, text, "", filter);
}

// One read of a group's cache file into a list.
struct CacheLoad {
    ArticleNumber first, last;        // numbers to load
    ArticleNumber posFirst, posLast;  // the range an article's position is measured in
    bool filterOn = false;
    SearchOptions filter;
    HWND statusControl = nullptr;     // offline: "Scanning %d" and repaints
    bool offline = false;
    CListLog* statusLog = nullptr;
    // Results.
    int read = 0;
    int loaded = 0;
    ArticleNumber highest = 0;
    bool lowMemory = false;
    bool readFailed = false;          // stopped by a failed read, not at the file's end
};

bool MemoryIsLow()
{
    MemoryStatus status;
    return status.GetFreePercent() < kLowMemoryPercent;
}

void RepaintWaiting()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageA(&msg);
}

// How far before the load range's first record the read starts, to find the parents of
// its first records; multiplied while a chain of parents still reaches past the start.
const uint64_t kParentLookBack = 65536;
const uint64_t kParentLookBackGrowth = 4;
// A record's parent is looked for among this many records added just before it.
const size_t kParentReach = 32;
// The records before the range are kept in two lists of at most this many, the older one
// emptied when the newer fills: only the last few are ever looked at, and a read that has
// to start far back (a long chain of parents, or no position found for the range) must
// not hold the whole file before the range in memory.
const int kParentListSize = CArticleInfoList::kSlabSize;

// The records before the load range, kept only as parents: the parts of a posted file
// are stored relative to an earlier part, which may lie before the range. They are read
// as a read of the whole file would read them (the filter included), so a record in the
// range comes out the same either way.
class RangeParents {
public:
    RangeParents() : m_listA(nullptr, 0, 0, false), m_listB(nullptr, 0, 0, false) {}

    // Reads from `start` up to the first record numbered at or above the range's first,
    // which is left in `line` (false at the end of the file). `reachesBack` tells whether
    // a record the range may need had its chain of parents cut by the start.
    bool ReadFrom(CXOverCacheFile& cache, uint64_t start, CacheLoad& load, std::string& line, bool& reachesBack)
    {
        m_listA.RemoveAll();
        m_listB.RemoveAll();
        m_newer = &m_listA;
        m_older = &m_listB;
        m_cut[0].clear();
        m_cut[1].clear();
        m_addedAt.clear();
        m_lines = 0;
        m_lastCutLine = -1;
        m_haveFirst = false;
        // A start inside a record skips to the next one; a start right after an LF skips
        // only the empty rest. The skip goes only up to the next LF: a line reader would
        // pass over a damaged file's over-long run together with the record after it.
        cache.Seek(start > 0 ? start - 1 : 0);
        if (start > 0) {
            char rest[256];
            while (cache.ReadLineBuf(rest, sizeof(rest), '\n') == 0) {
            }
        }
        bool more = false;
        while ((more = cache.ReadLine(line))) {
            const char* pos = line.c_str();
            ArticleNumber number = 0, parentNumber = 0;
            bool wellFormed = ParseCacheRecordKey(pos, &number, &parentNumber);
            if (wellFormed && !(number < load.first))
                break;
            Add(line, number, parentNumber, wellFormed, load);
        }
        reachesBack = start > 0 && m_lastCutLine >= FirstRelevantLine();
        m_readBefore = m_lines;
        return more;
    }

    // A record before the range met after the start (the file out of order).
    void AddLate(const std::string& line, CacheLoad& load)
    {
        const char* pos = line.c_str();
        ArticleNumber number = 0, parentNumber = 0;
        bool wellFormed = ParseCacheRecordKey(pos, &number, &parentNumber);
        Add(line, number, parentNumber, wellFormed, load);
    }

    // The parent of a record in the range that is not in the session's list.
    bool FindParent(const std::string& line, CArticleInfo** parent)
    {
        const char* pos = line.c_str();
        ArticleNumber number = 0, parentNumber = 0;
        if (!ParseCacheRecordKey(pos, &number, &parentNumber) || parentNumber == ArticleNumber(0))
            return false;
        return FindRecent(parentNumber, parent);
    }

    // The lines read before the range's first record.
    int LinesRead() const { return m_readBefore; }

private:
    void Add(const std::string& line, ArticleNumber number, ArticleNumber parentNumber, bool wellFormed,
             CacheLoad& load)
    {
        int index = m_lines++;
        if (load.highest < number)
            load.highest = number;
        if (!wellFormed)
            return;
        if (!m_haveFirst) {
            m_haveFirst = true;
            m_first = number;
        }
        // Past the head, for the filter.
        const char* pos = line.c_str();
        ArticleNumber n = 0, p = 0;
        ParseCacheRecordKey(pos, &n, &p);
        if (m_newer->GetArticleCount() >= kParentListSize) {
            m_older->RemoveAll();
            std::swap(m_older, m_newer);
        }
        CArticleInfo* parent = nullptr;
        if (parentNumber != ArticleNumber(0) && !FindRecent(parentNumber, &parent)) {
            // A parent before the start, or one that was itself cut off, may be found by
            // starting further back; any other missing parent is missing for a whole read too.
            if (parentNumber < m_first || IsCut(parentNumber)) {
                // Bounded as the lists are.
                if (m_cut[m_newerCut].size() >= static_cast<size_t>(kParentListSize)) {
                    m_newerCut ^= 1;
                    m_cut[m_newerCut].clear();
                }
                m_cut[m_newerCut].insert(number.Value());
                m_lastCutLine = index;
            }
            return;
        }
        // As in the range: a filtered record is nobody's parent.
        if (load.filterOn && parent == nullptr && !PassesFilter(pos, load.filter))
            return;
        if (m_newer->AddCacheRecord(line.c_str(), parent) == nullptr)
            return;
        m_addedAt.push_back(index);
        if (m_addedAt.size() > kParentReach)
            m_addedAt.pop_front();
    }

    // The first line whose record a parent search from the range can reach.
    int FirstRelevantLine() const
    {
        return m_addedAt.size() < kParentReach ? 0 : m_addedAt.front();
    }

    // The record numbered `number` among the last kParentReach added, as a search of one
    // list holding them all would find it.
    bool FindRecent(ArticleNumber number, CArticleInfo** parent) const
    {
        int index = 0;
        if (m_newer->FindRecent(number, &index)) {
            *parent = m_newer->GetArticle(index);
            return true;
        }
        int reach = static_cast<int>(kParentReach) - m_newer->GetArticleCount();
        if (reach <= 0 || !m_older->FindRecent(number, &index) || index < m_older->GetArticleCount() - reach)
            return false;
        *parent = m_older->GetArticle(index);
        return true;
    }

    bool IsCut(ArticleNumber number) const
    {
        return m_cut[0].count(number.Value()) != 0 || m_cut[1].count(number.Value()) != 0;
    }

    CArticleInfoList m_listA, m_listB;
    CArticleInfoList* m_newer = &m_listA;
    CArticleInfoList* m_older = &m_listB;
    std::set<uint64_t> m_cut[2];
    int m_newerCut = 0;
    std::deque<int> m_addedAt;
    int m_lines = 0;
    int m_readBefore = 0;
    int m_lastCutLine = -1;
    bool m_haveFirst = false;
    ArticleNumber m_first;
};

// Reads the open cache file from the record of the first number (or the nearest one
// below it) to its end into the list; the records before the range are read only for
// the parents they give.
void ReadCacheIntoList(CXOverCacheFile& cache, CArticleInfoList& list, CacheLoad& load)
{
    uint64_t offset = 0, nearby = 0;
    if (!cache.FindArticle(load.first, &offset, &nearby))
        offset = nearby;
    RangeParents parents;
    std::string line;
    bool haveLine = false;
    for (uint64_t back = kParentLookBack;; back *= kParentLookBackGrowth) {
        uint64_t start = offset > back ? offset - back : 0;
        bool reachesBack = false;
        haveLine = parents.ReadFrom(cache, start, load, line, reachesBack);
        if (!reachesBack)
            break;
    }
    uint64_t lastPaint = GetTickCount64();
    for (; haveLine; haveLine = cache.ReadLine(line)) {
        if (load.read % kCheckEvery == 0) {
            if (GetCheckForLowMemory() && MemoryIsLow()) {
                if (load.statusLog)
                    load.statusLog->AddLine("Low memory. Stopping subject load.");
                if (LogOn())
                    DebugLog("%T: Low memory. Stopping subject load.\n");
                ErrorLogPrintf("%T: Low memory. Stopping subject load.\n");
                load.lowMemory = true;
                break;
            }
            if (load.offline && GetTickCount64() - lastPaint > 1000) {
                lastPaint = GetTickCount64();
                RepaintWaiting();
                if (load.statusControl) {
                    char text[32];
                    snprintf(text, sizeof(text), "Scanning %d", load.read);
                    SetWindowTextA(load.statusControl, text);
                }
            }
        }
        ++load.read;
        const char* pos = line.c_str();
        ArticleNumber number = 0;
        CArticleInfo* parent = nullptr;
        bool head = list.FindParentRecord(pos, &number, &parent);
        if (number < load.first) {
            parents.AddLate(line, load);
            continue;
        }
        if (load.highest < number)
            load.highest = number;
        if (load.last < number)
            continue;
        // Not found in the list: stored relative to a record before the range.
        if (!head && !parents.FindParent(line, &parent))
            continue;
        // A record with a parent shares its subject, which passed already.
        if (load.filterOn && parent == nullptr && !PassesFilter(pos, load.filter))
            continue;
        ++load.loaded;
        CArticleInfo* a = list.AddCacheRecord(line.c_str(), parent);
        if (a)
            a->SetField(6, static_cast<uint32_t>(PositionInRange(load.posFirst, load.posLast, number)));
    }
    load.read += parents.LinesRead();
    // Reading stops at the end, on low memory, or on a read that failed: the last loses
    // the rest of the range, which must not pass for a complete load.
    if (!load.lowMemory && !cache.IsEof()) {
        load.readFailed = true;
        ErrorLogPrintf("%T: Reading cache file \"%s\" failed after %d lines; %d subjects loaded.\n",
                       cache.MakeFullPath().c_str(), load.read, load.loaded);
    }
}

} // namespace

std::string CPWNNTP::HeaderCacheFolder()
{
    std::string folder = gSettings.GetPath("CacheFolder", kDefaultCacheFolder, true);
    if (folder.empty())
        folder = std::string(NullToEmpty(GetInstallPath())) + "Cache\\";
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

void CPWNNTP::NameGroupCache(CXOverCacheFile& cache) const
{
    cache.SetFolder(HeaderCacheFolder().c_str());
    cache.SetNames(m_ServerName, m_Newsgroup);
}

void CPWNNTP::SetProgressText(const char* text)
{
    if (m_hProgressText)
        SetWindowTextA(m_hProgressText, text);
}

void CPWNNTP::ClearSubjectList()
{
    if (m_ArticleList) {
        m_ArticleList->RemoveAll();
        m_ArticleList->Sort(static_cast<int>(GetSortSubjects()));
    }
    m_ReceivedLines = 0;
    m_SubjectStatusTick = 0;
    ShowSubjectStatus();
}

void CPWNNTP::ShowSubjectStatus()
{
    if (!m_hProgressText)
        return;
    if (m_ReceivedLines == 0) {
        SetWindowTextA(m_hProgressText, "...Updating...");
        return;
    }
    char text[32];
    snprintf(text, sizeof(text), "Rcving %d", m_ReceivedLines);
    SetWindowTextA(m_hProgressText, text);
}

bool CPWNNTP::IsNoCacheFilterOn() const
{
    uint32_t noCache = GetNoCache();
    return noCache == 1 || (noCache == 2 && ArticleNumber(GetNoCacheMax()) < m_ExpectedCount);
}

// --- the job --------------------------------------------------------------------------

bool CPWNNTP::GetSubjects(const char* server, const char* user, const char* password,
                          const char* group, int mode, ArticleNumber next, ArticleNumber n,
                          CArticleInfoList* list, HWND statusControl, NNTPJobCallback callback,
                          uintptr_t value1, uintptr_t value2, int port,
                          SearchString* const* expressions)
{
    Debug("%T: GetSubjects called.  Starting job.\n");
    m_RangeMode = mode;
    m_NextArticle = next;
    m_NextArticleOut = next;
    m_CountN = n;
    m_ArticleList = list;
    m_hProgressText = statusControl;
    SetStateTextControl(statusControl);
    m_Filter = MakeFilter(expressions);
    m_WantedRanges.Clear();
    m_MergeFailed = false;
    ClearSubjectList();
    return StartJob(JobHeaders, cmdGetSubjects1, server, port, user, password, group, callback,
                    value1, value2);
}

void CPWNNTP::GetSubjects1()
{
    m_JobType = JobHeaders;
    ClearSubjectList();
    // A fresh GROUP even on the selected group: its numbers decide the range.
    MetaCall(cmdForceSelectGroup1, cmdGetSubjects2);
}

void CPWNNTP::GetSubjects2()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: GetSubjects2(): Failed to select newsgroup.\n");
        MetaReturn(ResultFailure);
        return;
    }
    if (m_WantedRanges.IsEmpty()) {
        ArticleRange range(m_NextArticle, m_CountN);
        range.ClipToServer(m_RangeMode, ArticleRange(m_GroupFirst, m_GroupLast));
        // The count as if a first of 0 had stayed 0: it only steers the NoCache filter.
        ArticleNumber from = range.first;
        bool fromWasZero = (m_RangeMode == kDownloadAll && m_GroupFirst == ArticleNumber(0)) ||
                           (m_RangeMode != kDownloadAll && m_RangeMode != kDownloadLastN &&
                            m_RangeMode != kDownloadLastNewN && m_NextArticle == ArticleNumber(0));
        if (fromWasZero)
            from = 0;
        m_ExpectedCount = from < m_GroupFirst ? range.last - m_GroupFirst : range.last - from;
        m_RequestedFirst = range.first;
        m_RequestedLast = range.last;
        m_WantedRanges.Set(range);
    }
    if (GetUseCacheFile()) {
        if (!IsCacheNamePart(m_ServerName) || !IsCacheNamePart(m_Newsgroup)) {
            ErrorLogPrintf("%T: GetSubjects2(): \"%s\" on \"%s\" cannot name a cache file. Failing.\n",
                           m_Newsgroup.c_str(), m_ServerName.c_str());
            MetaReturn(ResultFailure);
            return;
        }
        std::string folder = HeaderCacheFolder();
        if (!PWMakeSureDirectoryPathExists2(folder.c_str()))
            ErrorLogLastError("Creating cache folder", "GetSubjects2()");
        m_TempCache.SetFolder(folder.c_str());
        NameTempCache(m_TempCache);
        CXOverCacheFile cache;
        NameGroupCache(cache);
        ArticleRangeList held;
        cache.LoadIndexRanges(held);
        m_WantedRanges.SubtractAll(held);
        if (m_WantedRanges.IsEmpty()) {
            MetaCmd(cmdGetSubjectsFromCache);
            return;
        }
    }
    if (m_WantedRanges.IsEmpty()) {
        // No new articles, or an empty group: a command would only ask for nothing.
        Debug("%T: GetSubjects2(): Nothing to request.\n");
        MetaReturn(ResultSuccess);
        return;
    }
    Status("Requesting %s headers (%s) from %s", std::to_string(m_WantedRanges.Count()).c_str(),
           m_WantedRanges.ToString().c_str(), m_Newsgroup.c_str());
    m_WantedRanges.GetFirst(m_CurrentRequest);
    std::string command = (GetUseXover() ? "XOVER " : "XHDR subject ") + m_CurrentRequest.ToString() + "\r\n";
    SendCommand(command.c_str(), StateXoverSent);
    MetaCall(cmdWaitForData, cmdGetSubjects3);
}

bool CPWNNTP::CreateTempCache()
{
    // Two sessions, or two running copies of the program, may draw the same names: the
    // file is created only when new, and a clash draws again.
    for (int i = 0; i < kTempNameTries; ++i) {
        if (m_TempCache.OpenStored(CREATE_NEW, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL))
            return true;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
        NameTempCache(m_TempCache);
    }
    return false;
}

void CPWNNTP::GetSubjects3()
{
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        MetaReturn(ResultFailure);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdGetSubjects3);
        return;
    }
    int sock = static_cast<int>(m_Socket);
    if (line[0] == '5') {
        Status("%s", line);
        SetState(StateIdle);
        MetaReturn(ResultFailure);
        return;
    }
    if (strncmp(line, "480", 3) == 0) {
        MetaCall(cmdAuthenticate1, cmdGetSubjectsAuth);
        return;
    }
    if (strncmp(line, "420", 3) == 0 || strncmp(line, "423", 3) == 0) {
        // A whole answer: the connection is ready for the next command.
        SetState(StateIdle);
        if (GetUseCacheFile())
            MetaCmd(cmdGetSubjectsFromCache);
        else
            MetaReturn(ResultSuccess);
        return;
    }
    if (strncmp(line, "499", 3) == 0 || strncmp(line, "403", 3) == 0) {
        Status("%s", line);
        ErrorLogPrintf("%T: GetSubjects3(%d): %s\n", sock, line);
        MetaCall(cmdDelay, cmdGetSubjects1);
        return;
    }
    if (line[0] != '2') {
        ErrorLogPrintf("%T: GetSubjects3(%d): Server returned error?: \"%s\"\n", sock, line);
        if (line[0] >= '0' && line[0] <= '9') {
            SetState(StateIdle);
        } else {
            ErrorLogPrintf("GetSubjects3(): Note: Out of Synch!!!\n");
            CloseSocket();
        }
        MetaReturn(ResultFailure);
        return;
    }
    ClearSubjectList();
    if (GetUseCacheFile()) {
        m_TempWriteFailed = false;
        if (!CreateTempCache()) {
            ErrorLogPrintf("%T: Error %d while creating temp cache file \"%s\"\n",
                           static_cast<int>(GetLastError()), m_TempCache.MakeFullPath().c_str());
            // The server is already sending the list: left unread, its lines would be
            // taken for the replies to the next commands on this connection.
            CloseSocket();
            MetaReturn(ResultFailure);
            return;
        }
    }
    MetaCall(cmdWaitForData, cmdGetSubjects4);
}

bool CPWNNTP::CloseTempCache()
{
    if (!m_TempCache.IsOpen())
        return false;
    if (!m_TempCache.flush_transition())
        m_TempWriteFailed = true;
    // Lines a failed write left behind belong to no file any more.
    m_TempCache.DiscardPending();
    if (!m_TempCache.Close())
        m_TempWriteFailed = true;
    return true;
}

void CPWNNTP::AddDirectLine(const char* line)
{
    if (!m_ArticleList)
        return;
    const char* pos = line;
    ArticleNumber number = 0;
    CArticleInfo* parent = nullptr;
    bool head = m_ArticleList->FindParentRecord(pos, &number, &parent);
    if (IsNoCacheFilterOn() && (!head || !PassesFilter(pos, m_Filter)))
        return;
    CArticleInfo* a = m_ArticleList->AddCacheRecord(line, parent);
    if (a)
        a->SetField(6, static_cast<uint32_t>(PositionInRange(m_GroupFirst, m_GroupLast, number)));
}

void CPWNNTP::GetSubjects4()
{
    bool cacheOn = GetUseCacheFile() != 0;
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        if (CloseTempCache()) {
            Status("%T: Connection closed during subject download.");
            ErrorLogPrintf("%T: Connection closed during subject download.\n");
            if (cacheOn) {
                Status("Merging partial subject list with cache.");
                ErrorLogPrintf("%T: Merging partial subject list with cache.\n");
                SetProgressText("Merging cache");
                MergeCache(true);
                SetProgressText("");
            }
        }
        m_TempCache.Delete();
        // What is still missing is asked for again after the server delay.
        MetaCall(cmdDelay, cmdGetSubjects1);
        return;
    }
    bool subLog = GetSubLogOption() != 0;
    for (;;) {
        // Overview lines may be longer than any reply: read them whole.
        const char* line = ReadLongLine();
        if (!line) {
            MetaCall(cmdWaitForData, cmdGetSubjects4);
            return;
        }
        if (subLog)
            DebugLog("%T: %s\n", line);
        // Only "." alone ends the list; ".." opens no line an overview list can hold.
        if (line[0] == '.' && line[1] == '\r')
            break;
        if (WasLineCut()) {
            // Kept whole it would be more than the reader holds: a cut line would go into the
            // cache and the list as a header it is not. The article is left out, said so.
            ArticleNumber number(line);
            ErrorLogPrintf("%T: GetSubjects4(%d): The overview line of article %s is longer than %d bytes. "
                           "Skipping it.\n",
                           static_cast<int>(m_Socket), number.ToString().c_str(), static_cast<int>(LongLineKeep));
            Status("The overview line of article #%s is too long.  Skipping it.", number.ToString().c_str());
            continue;
        }
        if (cacheOn) {
            // Only numbers of the request are kept: the file's own first and last are what
            // a cut list claims in the index, and a line numbered outside the request (a
            // broken or hostile server) proves nothing about the numbers below it.
            ArticleNumber number(line);
            bool inRequest = m_CurrentRequest.first <= number && number <= m_CurrentRequest.last;
            if (inRequest && !m_TempCache.AddLine(line))
                m_TempWriteFailed = true;
        } else {
            AddDirectLine(line);
        }
        if (++m_ReceivedLines % kStatusEvery == 0) {
            uint64_t now = GetTickCount64();
            if (m_SubjectStatusTick == 0 || now - m_SubjectStatusTick >= kStatusIntervalMs) {
                m_SubjectStatusTick = now;
                ShowSubjectStatus();
            }
        }
    }

    SetState(StateIdle);
    bool newOnly = m_RangeMode != kDownloadAll && m_RangeMode != kDownloadLastN;
    if (!cacheOn) {
        if (newOnly)
            m_NextArticleOut = m_GroupLast + ArticleNumber(1);
        MetaReturn(ResultSuccess);
        return;
    }
    CloseTempCache();
    SetProgressText("Merging cache");
    bool merged = MergeCache(false);
    SetProgressText("");
    m_WantedRanges.Subtract(m_CurrentRequest);
    if (!merged) {
        // Neither the index nor the next number may claim these headers: the next
        // refresh asks for them again.
        m_MergeFailed = true;
        m_NextArticleOut = m_NextArticle;
    } else if (newOnly && !m_MergeFailed) {
        // The ranges go lowest first, and what lies between them is in the cache already:
        // the next number moves past this range only, and past the group's last when no
        // range is left. A stop during a later range then leaves it at what was stored.
        m_NextArticleOut = m_WantedRanges.IsEmpty() ? m_GroupLast + ArticleNumber(1)
                                                    : m_CurrentRequest.last + ArticleNumber(1);
    }
    m_TempCache.Delete();
    if (!m_WantedRanges.IsEmpty()) {
        MetaCall(cmdSelectGroup1, cmdGetSubjects2);
        return;
    }
    // A file that has just refused a merge is left alone until the next refresh.
    if (!m_MergeFailed) {
        CXOverCacheFile cache;
        NameGroupCache(cache);
        cache.RemoveBefore(m_GroupFirst);
    }
    MetaCmd(cmdGetSubjectsFromCache);
}

bool CPWNNTP::MergeCache(bool partial)
{
    uint64_t start = GetTickCount64();
    ArticleNumber first = 0, last = 0;
    bool haveRange = partial && m_TempCache.GetFirstLast(first, last);
    CXOverCacheFile cache;
    NameGroupCache(cache);
    Debug("%T: Merging cache files \"%s\" and \"%s\"\n", cache.MakeFullPath().c_str(),
          m_TempCache.MakeFullPath().c_str());
    int maxAge = GetHeaderDeleteOption() ? static_cast<int>(GetHeaderMaxAge()) : 0;
    bool merged = cache.Merge(m_TempCache, m_GroupFirst, m_GroupLast, true, maxAge);
    uint64_t mergeMs = GetTickCount64() - start;
    bool recorded = false;
    if (!merged) {
        ErrorLogPrintf("%T: MergeCache(): Could not merge \"%s\" into \"%s\"; the cache index "
                       "is left as it was.\n", m_TempCache.MakeFullPath().c_str(),
                       cache.MakeFullPath().c_str());
    } else if (m_TempWriteFailed) {
        // The file missed lines of the range: what it holds stays unclaimed.
        ErrorLogPrintf("%T: MergeCache(): Headers were lost while writing \"%s\"; the cache "
                       "index is left as it was.\n", m_TempCache.MakeFullPath().c_str());
    } else {
        ArticleRangeList held;
        if (!partial)
            held.Set(m_CurrentRequest);
        else if (haveRange)
            held.Set(ArticleRange(first, last));
        recorded = held.IsEmpty() || cache.UpdateIndexRanges(held);
        if (!recorded)
            ErrorLogPrintf("%T: MergeCache(): Could not record %s in the cache index.\n",
                           held.ToString().c_str());
    }
    Debug("%T: MergeCache(): merge %dms, total %dms.\n", static_cast<int>(mergeMs),
          static_cast<int>(GetTickCount64() - start));
    return recorded;
}

void CPWNNTP::GetSubjectsFromCache()
{
    WaitCursor wait;
    uint64_t start = GetTickCount64();
    Debug("%T: GetSubjectsFromCache(): OriginalFirst: %s, OriginalLast: %s\n",
          m_RequestedFirst.ToString().c_str(), m_RequestedLast.ToString().c_str());
    CXOverCacheFile cache;
    NameGroupCache(cache);
    SetProgressText("Scanning...");
    if (!m_ArticleList || !cache.OpenStored(OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL)) {
        Debug("%T: GetSubjectsFromCache: Failed to open cache file \"%s\"\n", cache.MakeFullPath().c_str());
        ErrorLogPrintf("%T: GetSubjectsFromCache: Failed to open cache file \"%s\"\n",
                       cache.MakeFullPath().c_str());
        MetaReturn(ResultFailure);
        return;
    }
    CacheLoad load;
    load.first = m_RequestedFirst;
    load.last = m_RequestedLast;
    load.posFirst = m_GroupFirst;
    load.posLast = m_GroupLast;
    load.filterOn = IsNoCacheFilterOn();
    load.filter = m_Filter;
    load.statusLog = m_StatusLog;
    ReadCacheIntoList(cache, *m_ArticleList, load);
    cache.Close();
    Debug("%T: GetSubjectsFromCache() %d subjects loaded from cache out of %d. %dms Returning.\n",
          load.loaded, load.read, static_cast<int>(GetTickCount64() - start));
    MetaReturn(load.readFailed ? ResultFailure : ResultSuccess);
}

void CPWNNTP::GetSubjectsAuth()
{
    if (m_LastResult != ResultSuccess && m_FailureKind != FailTransient)
        Debug("%T: [%d] GetSubjectsAuth(): Returning failure\n", static_cast<int>(m_Socket));
    AuthRule(cmdGetSubjects1);
}

bool CPWNNTP::LoadSubjectsFromCache(const char* server, const char* group, int mode,
                                    ArticleRange* range, CArticleInfoList* list,
                                    SearchString* const* expressions, ArticleNumber* highest,
                                    HWND statusControl)
{
    if (highest)
        *highest = 0;
    if (!list || !range)
        return false;
    std::string serverName = server ? server : "", groupName = group ? group : "";
    if (!IsCacheNamePart(serverName) || !IsCacheNamePart(groupName)) {
        ErrorLogPrintf("%T: \"%s\" on \"%s\" cannot name a cache file.\n", groupName.c_str(),
                       serverName.c_str());
        return false;
    }
    WaitCursor wait;
    uint64_t start = GetTickCount64();
    CXOverCacheFile cache;
    cache.SetFolder(HeaderCacheFolder().c_str());
    cache.SetNames(serverName, groupName);
    if (statusControl)
        SetWindowTextA(statusControl, "Scanning...");
    ArticleRange held;
    if (!cache.GetFirstLast(held.first, held.last)) {
        held.first = ArticleNumber::Max();
        held.last = 0;
    }
    if (!cache.OpenStored(OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL)) {
        if (LogOn())
            DebugLog("%T: Failed to open cache file \"%s\"\n", cache.MakeFullPath().c_str());
        ErrorLogPrintf("%T: Failed to open cache file \"%s\"\n", cache.MakeFullPath().c_str());
        return false;
    }
    list->RemoveAll();
    range->ClipToServer(mode, held);
    CacheLoad load;
    load.first = range->first;
    load.last = range->last;
    load.posFirst = held.first;
    load.posLast = held.last;
    load.filterOn = GetNoCache() == 1;
    load.filter = MakeFilter(expressions);
    load.statusControl = statusControl;
    load.offline = true;
    ReadCacheIntoList(cache, *list, load);
    cache.Close();
    if (highest)
        *highest = load.highest;
    if (LogOn())
        DebugLog("%T: %d subjects loaded from cache out of %d. %dms Returning.\n", load.loaded,
                 load.read, static_cast<int>(GetTickCount64() - start));
    return !load.readFailed;
}
