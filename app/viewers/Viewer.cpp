#include "app/viewers/Viewer.h"

#include "app/viewers/ComboHistory.h"
#include "app/viewers/PictureWnd.h"
#include "foundation/settings/Config.h"

CViewer g_Viewer;

CViewer::CViewer() : m_owner(nullptr), m_window(nullptr), m_show(1) {}

CViewer::~CViewer()
{
    // At exit the windows are gone already (the main window closed them); the object is
    // deleted here either way.
    delete m_window;
    m_window = nullptr;
}

bool CViewer::IsPicture(const char* path)
{
    return IsPicturePath(path);
}

bool CViewer::ShowFile(const char* path, const char* poster, unsigned deleteMethod)
{
    if (!IsPicture(path)) return false;
    if (!m_window || !m_window->GetHwnd()) {
        // A window the user closed starts again with an empty history.
        delete m_window;
        m_window = new CPictureWnd(deleteMethod);
        return m_window->Create(nullptr, path, poster, m_show != 0, false, static_cast<int>(GetPicWndW()),
                                static_cast<int>(GetPicWndH()), false) != nullptr;
    }
    return m_window->Add(path, poster);
}

void CViewer::Show(bool visible)
{
    m_show = visible ? 1 : 0;
    if (m_window && m_window->GetHwnd()) ShowWindow(m_window->GetHwnd(), visible ? SW_SHOW : SW_HIDE);
}

HWND CViewer::GetWindow() const
{
    return m_window ? m_window->GetHwnd() : nullptr;
}

void CViewer::Close()
{
    delete m_window;
    m_window = nullptr;
}
