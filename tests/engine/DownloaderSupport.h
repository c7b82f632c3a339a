#pragma once
// A stand-in search session for the downloader tests and a user log bound to a real list
// view, whose lines the tests read back.
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "engine/Downloader.h"
#include "foundation/CListLog.h"

namespace dltest {

class FakeSession : public DownloadSession {
public:
    bool IsTimeUp() override { return timeUp; }
    bool DoesPartFileExist(const char* name, int part, int total, CGroupList*, CGroup*) override
    {
        return existingParts.count(std::string(name) + "." + std::to_string(part) + "." + std::to_string(total)) != 0;
    }
    bool DoesAttachmentExist(const char* name, CGroupList*, CGroup*) override
    {
        return existingOutputs.count(name) != 0;
    }
    std::string MakeTempPictureName(CGroupList*, CGroup*, int part, int total) override
    {
        ++temps;
        return "pwtemp" + std::to_string(temps) + "_" + std::to_string(part) + "_" + std::to_string(total);
    }
    std::string PartsDirCPP(CGroupList*, CGroup*) override { return parts; }
    std::string AttachmentsDir(CGroupList*, CGroup*) override { return out; }

    bool timeUp = false;
    std::set<std::string> existingParts;   // "name.part.total"
    std::set<std::string> existingOutputs;
    int temps = 0;
    std::string parts, out;
};

// The user log of a session tab: a list view in a hidden owner window.
class UserLog {
public:
    UserLog()
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        m_owner = CreateWindowExA(0, "STATIC", "log", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 400, 300, m_owner,
                        reinterpret_cast<HMENU>(3001), nullptr, nullptr);
        log.Attach(m_owner, 3001, 5000);
    }
    ~UserLog() { DestroyWindow(m_owner); }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        HWND list = log.GetListView();
        int n = ListView_GetItemCount(list);
        for (int i = 0; i < n; ++i) {
            char text[1024] = "";
            ListView_GetItemText(list, i, 0, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
    bool Has(const std::string& part)
    {
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    CListLog log;

private:
    HWND m_owner;
};

} // namespace dltest
