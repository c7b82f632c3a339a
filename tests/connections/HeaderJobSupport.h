#pragma once
// What the header-job tests share: a cache folder of their own, the settings the job
// reads, a session's article list with its list view, a user log whose lines the test can
// read back, and a look at the cache index and the folder's files.
#include "connections/NNTPScript.h"
#include "foundation/CListLog.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "headers/ArticleInfoList.h"
#include "headers/XOverCacheIndex.h"
#include "support/TestSupport.h"

#include <commctrl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace headertest {

// A hidden session-like window with the article list's view and a user log.
class SessionWindow {
public:
    enum { kListId = 1001, kLogId = 1002 };
    SessionWindow()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        m_frame = CreateWindowExA(0, "STATIC", "headers", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0, 100, 100,
                        m_frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
        m_logView = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 100, 100, 100, m_frame,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLogId)), nullptr, nullptr);
        m_status = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 200, 100, 20, m_frame, nullptr, nullptr, nullptr);
        g_UserLogOn = true;
        log.Attach(m_frame, kLogId, 1000);
        list = new CArticleInfoList(m_frame, kListId, 0, false);
    }
    ~SessionWindow()
    {
        delete list;
        DestroyWindow(m_frame);
    }
    HWND Status() const { return m_status; }
    std::string StatusText() const
    {
        char text[256] = {};
        GetWindowTextA(m_status, text, sizeof(text));
        return text;
    }
    // The user log's lines that contain the text.
    std::vector<std::string> LogLines(const std::string& containing) const
    {
        std::vector<std::string> out;
        int n = static_cast<int>(SendMessageA(m_logView, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[4096] = {};
            LVITEMA item = {};
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(m_logView, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            if (std::string(text).find(containing) != std::string::npos)
                out.push_back(text);
        }
        return out;
    }
    CListLog log;
    CArticleInfoList* list;

private:
    HWND m_frame;
    HWND m_logView;
    HWND m_status;
};

class Conn : public CPWNNTP {
public:
    explicit Conn(CListLog* log = nullptr) : CPWNNTP(nullptr, nullptr, nullptr, log) {}
};

// The header settings every test starts from: cache on, XOVER, no filter, no age limit.
inline void HeaderDefaults(const std::string& cacheFolder)
{
    gSettings.Set("CacheFolder", cacheFolder);
    SetUseCacheFile(1);
    SetUseXover(1);
    SetNoCache(0);
    SetNoCacheMax(20000);
    SetEDSF(0);
    SetHeaderDeleteOption(0);
    SetCheckForLowMemory(1);
    SetSubLogOption(0);
    SetSortSubjects(0);
}

// The cache index's ranges for a server and group ("" when none).
inline std::string IndexRanges(const std::string& folder, const std::string& server, const std::string& group)
{
    CXOverCacheIndex index;
    index.folder = folder;
    ArticleRangeList ranges;
    if (!index.load(PW_CACHE_INDEX_NAME) || !index.GetGroup(ranges, server, group))
        return "";
    return ranges.ToString();
}

inline void SetIndexRanges(const std::string& folder, const std::string& server, const std::string& group,
                           const char* ranges)
{
    CXOverCacheIndex index;
    index.folder = folder;
    index.load(PW_CACHE_INDEX_NAME);
    ArticleRangeList list;
    list.FromString(ranges);
    index.SetGroup(list, server, group);
    index.Save(PW_CACHE_INDEX_NAME);
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// The article numbers of the list, in list order.
inline std::vector<uint64_t> Numbers(const CArticleInfoList& list)
{
    std::vector<uint64_t> out;
    for (int i = 0; i < list.GetArticleCount(); ++i)
        out.push_back(list.GetArticle(i)->GetNumber().Value());
    return out;
}

inline std::vector<uint64_t> Span(uint64_t first, uint64_t last)
{
    std::vector<uint64_t> out;
    for (uint64_t n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

} // namespace headertest
