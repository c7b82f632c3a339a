#pragma once
// The program's one picture viewer: decides which files are pictures, opens the picture
// window on the first one and hides or shows it while the program sleeps and wakes.
#include <windows.h>

class CPictureWnd;

class CViewer {
public:
    CViewer();
    virtual ~CViewer();
    CViewer(const CViewer&) = delete;
    CViewer& operator=(const CViewer&) = delete;

    void SetOwner(HWND owner) { m_owner = owner; }
    static bool IsPicture(const char* path);
    // Shows a decoded file; false when it is not a picture (or was not shown now).
    bool ShowFile(const char* path, const char* poster, unsigned deleteMethod);
    // Hides or shows the open picture window, and whether new ones start visible.
    void Show(bool visible);
    // The picture window, or null when none is open.
    HWND GetWindow() const;
    CPictureWnd* GetPictureWnd() const { return m_window; }
    // Destroys the window and its object (the end of the run).
    void Close();

private:
    HWND m_owner;
    CPictureWnd* m_window;
    unsigned char m_show;
};

extern CViewer g_Viewer;
