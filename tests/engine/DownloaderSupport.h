#pragma once
// A stand-in search session for the downloader tests, their settings, and the user log
// (a real list view whose lines the tests read back).
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "connections/StatusLogWindow.h"
#include "engine/Downloader.h"
#include "foundation/CListLog.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "support/PlainServerList.h"

namespace dltest {

// Settings for a download run against a test server: short delays, no history, no size
// or disk checks, no filters, parts kept until decoded, no pictures shown.
inline void QuietDownloadSettings()
{
    SetServerDelay(1);
    SetServerTimeout(20);
    SetRejectDelay(1);
    SetSPA(0);
    SetLowDiskOption(0);
    SetMsgIdSkip(0);
    SetNoDelPWT(0);
    SetDelMethodParts(2);
    SetShowPictures(0);
    SetEDSF(0);
    SetActiveToTop(0);
    SetDownloadBy(0);
    SetOverwriteOption(1);
    SetFilterMultipartsOption(0);
    gSwitches.dynAdjust = 0;
}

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
using UserLog = nntptest::StatusLogWindow;

} // namespace dltest
