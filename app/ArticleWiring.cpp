#include "app/ArticleWiring.h"

#include "app/FolderRules.h"
#include "app/LaterStandIns.h"
#include "connections/ArticleLinks.h"
#include "connections/CRas.h"
#include "engine/ArticleHandOver.h"

namespace {

std::string MainAttachmentsDir()
{
    return AttachmentsDir(nullptr, nullptr);
}

void ReportDialUpStatus(const char* text)
{
    g_Ras.ReportStatus(text);
}

} // namespace

void WireArticleLinks()
{
    // Runs first, so the five entries assigned below hold whatever it puts in the table.
    InstallArticleLinks();
    ArticleLinks& l = g_ArticleLinks;
    l.attachmentsDir = MainAttachmentsDir;
    l.showArticle = StandInShowArticle;
    l.offerToPlugins = StandInOfferToPlugins;
    l.showPicture = StandInShowPicture;
    l.reportStatus = ReportDialUpStatus;
}
