// What the downloader asks of its session (folders, part files, the queue-empty callback)
// and the small settings of the group list the session keeps in step with its page.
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

void CSearchSession::QueueEmptyCallback(uintptr_t session, uintptr_t)
{
    auto* s = reinterpret_cast<CSearchSession*>(session);
    // A closing session takes no new work (its downloader stops when it is deleted).
    if (s && !s->IsClosing())
        s->OnQueueEmpty();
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
