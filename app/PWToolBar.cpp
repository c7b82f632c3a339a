/*
 * Builds the main window's toolbar, either large with labels or small with icons alone. Create may
 * be called again to switch between the two: it removes the old window and image lists, makes new
 * ones, adds the buttons and has the parent lay itself out anew. A button's image, label and
 * command all follow from its position, so the image tables, kLabels and the command ids must keep
 * the same order.
 */
#include "app/PWToolBar.h"

#include <initializer_list>

#include "app/res/resource.h"

PWToolBar gToolBar;

namespace {

const COLORREF kMaskColour = RGB(192, 192, 192);
const int kLargeImages[PWToolBar::kButtonCount] = {IDB_TB_OPEN,       IDB_TB_STOP,       IDB_TB_GO,
                                                   IDB_TB_SETTINGS,   IDB_TB_NEWSGROUPS, IDB_TB_LISTEDITOR,
                                                   IDB_TB_SCHEDULER,  IDB_TB_ABOUT};
const int kDisabledImages[PWToolBar::kButtonCount] = {IDB_TB_OPEN_GRAY,       IDB_TB_STOP_GRAY,
                                                      IDB_TB_GO,              IDB_TB_SETTINGS_GRAY,
                                                      IDB_TB_NEWSGROUPS_GRAY, IDB_TB_LISTEDITOR_GRAY,
                                                      IDB_TB_SCHEDULER_GRAY,  IDB_TB_ABOUT_GRAY};
// Double-NUL-terminated, in button order.
const char kLabels[] = "Open\0Stop\0Go\0Settings\0Newsgroups\0List Editor\0Scheduler\0About\0";

// ImageList_AddMasked copies the pixels, so the bitmap can be deleted here. It derives the number
// of images from the bitmap's width: at size 16 a strip 128 pixels wide adds eight images in one
// call, which is how the small lists are filled.
void AddBitmap(HIMAGELIST list, HINSTANCE instance, int id)
{
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap) return;
    ImageList_AddMasked(list, bitmap, kMaskColour);
    DeleteObject(bitmap);
}

} // namespace

PWToolBar::~PWToolBar() { DestroyImageLists(); }

void PWToolBar::DestroyImageLists()
{
    for (HIMAGELIST* list : {&m_normal, &m_hot, &m_disabled}) {
        if (*list) ImageList_Destroy(*list);
        *list = nullptr;
    }
}

bool PWToolBar::Create(HWND parent, bool small)
{
    m_small = small ? 1 : 0;
    // The old window goes before the image lists it draws from. A toolbar control does not free
    // its image lists, so DestroyImageLists has to. If the new window cannot be created, no
    // toolbar is left.
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    DestroyImageLists();
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    m_hWnd = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                             WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN, 0, 0, 1, 1, parent,
                             nullptr, instance, nullptr);
    if (!m_hWnd) return false;
    // The control must know the structure size before buttons are added, and the bitmap size is
    // likewise set ahead of them.
    SendMessageA(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    int size = small ? 16 : 32;
    if (!small) SendMessageA(m_hWnd, TB_SETMAXTEXTROWS, 1, 0);
    SendMessageA(m_hWnd, TB_SETROWS, MAKEWPARAM(1, FALSE), 0);
    SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(size, size));

    m_normal = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 8, 10);
    m_hot = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 8, 10);
    m_disabled = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 8, 10);
    if (small) {
        for (HIMAGELIST list : {m_normal, m_hot, m_disabled}) AddBitmap(list, instance, IDB_TB_SMALLSTRIP);
    } else {
        for (int i = 0; i < kButtonCount; ++i) {
            AddBitmap(m_normal, instance, kLargeImages[i]);
            AddBitmap(m_hot, instance, kLargeImages[i]);
            AddBitmap(m_disabled, instance, kDisabledImages[i]);
        }
    }
    SendMessageA(m_hWnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_normal));
    SendMessageA(m_hWnd, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hot));
    SendMessageA(m_hWnd, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(m_disabled));

    if (!small) {
        SendMessageA(m_hWnd, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(kLabels));
        SendMessageA(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(50, 50));
    } else {
        SendMessageA(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(16, 16));
    }
    TBBUTTON buttons[kButtonCount] = {};
    for (int i = 0; i < kButtonCount; ++i) {
        buttons[i].iBitmap = i;
        // Commands count up from IDM_TB_OPEN: for i = 3, Settings, the command is IDM_TB_OPEN + 3.
        // In the large form iString is the index into the strings added from kLabels; -1 stands
        // for no string.
        buttons[i].idCommand = IDM_TB_OPEN + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON;
        buttons[i].iString = small ? -1 : i;
    }
    SendMessageA(m_hWnd, TB_ADDBUTTONSA, kButtonCount, reinterpret_cast<LPARAM>(buttons));
    SendMessageA(m_hWnd, TB_AUTOSIZE, 0, 0);
    RECT rc;
    GetClientRect(parent, &rc);
    // The parent's size has not changed, so Windows would send no WM_SIZE by itself. SendMessageA
    // returns only after the parent has handled it, so the layout comes before the toolbar is
    // shown.
    SendMessageA(parent, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
    return true;
}
