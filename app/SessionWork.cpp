// What a session asks of the downloading, group-stepping and posting work. Where that
// work is not built yet the operation only records that it was asked (tests read the
// record); the few rules that belong to the session itself are carried out here.
#include "app/SearchSession.h"

#include <cstdlib>

#include "app/FolderRules.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "decode/NameChecks.h"
#include "decode/PWTFile.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/MasterList.h"

void CSearchSession::OnNextGroup() { Record("OnNextGroup"); }
void CSearchSession::OnPrevGroup() { Record("OnPrevGroup"); }
void CSearchSession::OnFirstGroup() { Record("OnFirstGroup"); }
void CSearchSession::OnLastGroup() { Record("OnLastGroup"); }
void CSearchSession::OnAuthFailure() { Record("OnAuthFailure"); }
void CSearchSession::OnDynMaxUp() { Record("OnDynMaxUp"); }
void CSearchSession::OnDynMaxDown() { Record("OnDynMaxDown"); }
void CSearchSession::OnQNext() { Record("OnQNext"); }
// The OutBox is sent by the posting work; until then nothing waits in it.
int CSearchSession::SendOutbox() { return 0; }
void CSearchSession::OnPostFinished() { Record("OnPostFinished"); }
void CSearchSession::OnQueueEmpty() { Record("OnQueueEmpty"); }

void CSearchSession::QueueEmptyCallback(uintptr_t session, uintptr_t)
{
    if (session)
        reinterpret_cast<CSearchSession*>(session)->OnQueueEmpty();
}


// The session's folders are the main window's rules (group names made safe there).
std::string CSearchSession::AttachmentsDir(CGroupList* list, CGroup* group)
{
    return ::AttachmentsDir(list, group);
}

std::string CSearchSession::PartsDirCPP(CGroupList* list, CGroup* group)
{
    return ::PartsDirCPP(list, group);
}

std::string CSearchSession::MakeTempPictureName(CGroupList* list, CGroup* group, int part, int total)
{
    return ::MakeTempPictureName(list, group, part, total);
}

bool CSearchSession::DoesPartFileExist(const char* name, int part, int total, CGroupList* list, CGroup* group)
{
    std::string partFile;
    if (!name || !PWTFile::GetPartFileNameStr(partFile, name, part, total))
        return false;
    std::string path = Paths::AppendPath(PartsDirCPP(list, group), partFile);
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::DoesPartFileExist(): Checking existence of \"%s\"\n", path.c_str());
    return FileExists(path.c_str());
}

bool CSearchSession::DoesAttachmentExist(const char* name, CGroupList* list, CGroup* group)
{
    return name && g_DirChecker.FileExists(name, AttachmentsDir(list, group).c_str());
}

int CSearchSession::GetTextArticleFlag() const
{
    return (m_pGroupList && m_pGroupList->m_textArticles) ? 8 : 0;
}

void CSearchSession::SetLoop(bool loop)
{
    m_bLoop = loop ? 1 : 0;
    if (m_pGroupList)
        m_pGroupList->m_loop = loop;
}

void CSearchSession::OnGroupChosen(int index)
{
    if (!m_pGroupList || index < 0)
        return;
    m_pGroupList->SetCurrentIndex(index);
    DestroyContextMenu();
    OnRefresh(true);
}

bool CSearchSession::IsTimeUp()
{
    if (m_nTimeLimit <= 0)
        return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t n = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    uint64_t s = (static_cast<uint64_t>(m_startTime.dwHighDateTime) << 32) | m_startTime.dwLowDateTime;
    return n > s && (n - s) / 10000000ull >= static_cast<uint64_t>(m_nTimeLimit);
}
