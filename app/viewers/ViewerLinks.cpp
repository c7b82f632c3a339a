/*
 * Connects the article download to the viewers by filling the function pointers in g_ArticleLinks,
 * and passes the main window's calls on to g_Viewer and CArticleWnd.
 */
#include "app/viewers/ViewerLinks.h"

#include "app/viewers/ArticleWnd.h"
#include "app/viewers/PictureWnd.h"
#include "app/viewers/Viewer.h"
#include "connections/ArticleLinks.h"

namespace {

HWND g_viewerOwner = nullptr;

void ShowArticle(const char* path, uint32_t deleteMethod)
{
    auto* window = new CArticleWnd();
    // A window that opened owns its object from here on; one that did not is ours to free.
    if (!window->Create(g_viewerOwner, path, deleteMethod)) delete window;
}

void ShowPicture(const char* path, const char* poster, uint32_t deleteMethod)
{
    g_Viewer.ShowFile(path, poster, deleteMethod);
}

} // namespace

void InstallViewerLinks(HWND mainWnd)
{
    g_viewerOwner = mainWnd;
    g_Viewer.SetOwner(mainWnd);
    g_ArticleLinks.showArticle = ShowArticle;
    g_ArticleLinks.showPicture = ShowPicture;
}

HWND PictureViewerWindow()
{
    return g_Viewer.GetWindow();
}

void ShowPictureViewer(bool show)
{
    g_Viewer.Show(show);
}

void CloseAllPictureWindows()
{
    // The viewer's window is made without auto-delete, so its object outlives this call with a
    // null handle; Close then has just the object left to free.
    DestroyAllPictureWindows();
    g_Viewer.Close();
}

void CloseAllArticleWindows()
{
    CArticleWnd::DestroyAll();
}
