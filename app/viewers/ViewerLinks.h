#pragma once
// What the main window uses of the picture viewer and the article text windows, and the
// hooks the article download calls to show a fetched article or a decoded picture.
#include <windows.h>

// Gives the viewer its owner and fills the article download's show hooks.
void InstallViewerLinks(HWND mainWnd);
// The picture viewer's window while it exists (the message loop translates its keys).
HWND PictureViewerWindow();
// Sleep (false) and wake (true).
void ShowPictureViewer(bool show);
void CloseAllPictureWindows();
void CloseAllArticleWindows();
