#pragma once
// The picture window: a top-level window with a small toolbar (previous, next, newest,
// delete, add the poster to the twit list, set as wallpaper) and a black area in which the
// current picture is stretched to fit with its aspect kept. It keeps a history of the
// pictures shown while it is open. GUI thread only.
#include <windows.h>

#include <string>

#include "app/viewers/ComboHistory.h"
#include "foundation/PWArray.h"
#include "foundation/settings/Settings.h"

// A decoded picture: a device-independent bitmap made by GDI+ from the file.
struct PictureBitmap {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    void Free();
};
// Loads a picture file through GDI+. False, with an empty picture and a reason, for a file
// that is missing, damaged, not a picture or too large to hold.
bool LoadPictureFile(const char* path, PictureBitmap& picture, std::string& reason);

class CPictureWnd {
public:
    explicit CPictureWnd(unsigned deleteMethod);
    virtual ~CPictureWnd();
    CPictureWnd(const CPictureWnd&) = delete;
    CPictureWnd& operator=(const CPictureWnd&) = delete;

    HWND Create(HWND parent, const char* path, const char* poster, bool show, bool autoDelete,
                int width, int height, bool simpleMode);
    bool Add(const char* path, const char* poster);
    bool Load(const char* path, const char* poster);
    static bool CreateClass(HINSTANCE instance);

    HWND GetHwnd() const { return m_hWnd; }
    HWND GetToolbar() const { return m_hToolbar; }
    CComboHistory& History() { return m_history; }
    const PictureBitmap& Picture() const { return m_picture; }
    std::string CurrentValue(const char* name) const;
    RECT PictureArea() const { return m_area; }

    // The beep of Previous at the oldest picture (tests replace it).
    static void (*s_beep)();

    // The window procedure's handlers.
    LRESULT OnCreate();
    void OnPaint();
    void OnSize();
    void OnCommand(UINT id);
    LRESULT OnNotify(NMHDR* header);
    void OnDestroy();

private:
    void ClearPicture();
    void SetTitle();
    void LoadCurrent();
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    unsigned char m_paintPending;
    unsigned char m_simpleMode;
    unsigned m_deleteMethod;
    PictureBitmap m_picture;
    HWND m_hWnd;
    HWND m_hToolbar;
    unsigned char m_autoDelete;
    RECT m_area;
    char m_tooltip[128];
    Settings m_current;
    CComboHistory m_history;
};

// Every picture window open in the program (the main window closes them all).
extern PWArray<HWND> g_PictureWindows;
void DestroyAllPictureWindows();
