#pragma once
// The article text window: shows a fetched article file in an editable text control and
// then destroys the file. Any number may be open; each deletes its object with its window,
// but never while its own code runs a modal loop (the context menu): a window destroyed
// in that loop (the main window closing) is deleted once the menu has returned.
#include <windows.h>

#include <string>

#include "foundation/PWArray.h"

class CArticleWnd {
public:
    CArticleWnd();
    virtual ~CArticleWnd();
    CArticleWnd(const CArticleWnd&) = delete;
    CArticleWnd& operator=(const CArticleWnd&) = delete;

    // Opens the window on the file; the file is destroyed with the method only when the
    // control holds every byte read. The window handle, or null.
    HWND Create(HWND parent, const char* path, unsigned deleteMethod);
    // Destroys every open article window, newest first.
    static void DestroyAll();

    HWND GetHwnd() const { return m_hWnd; }
    HWND GetEdit() const { return m_hEdit; }
    // Whether the file's text was shown whole (and so destroyed).
    bool WasShownWhole() const { return m_shownWhole; }

private:
    bool LoadFile(const char* path);
    bool SetText();
    void OnCreateControl();
    void OnContextMenu(LPARAM lParam);
    static bool RegisterClassOnce(HINSTANCE instance, HWND parent);
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    char* m_buffer;
    size_t m_length;
    std::string m_path;
    HMENU m_menu;
    HWND m_hWnd;
    HWND m_hEdit;
    bool m_richEdit;
    bool m_shownWhole;
    unsigned char m_autoDelete;
    // Modal loops of this window's own code now running, and a deletion that waits for them.
    int m_modalDepth = 0;
    bool m_deletePending = false;
};

extern PWArray<HWND> g_ArticleWindows;
