/*
 * Wraps the Win32 calls that dialogs need in functions that keep no state between calls. Control
 * texts are read by asking for the length, providing room for that length plus a terminator, and
 * copying. Column layouts are saved and loaded under the same value names with the same size rule,
 * so both sides must change together. Dialog creation copies the template resource, raises the
 * point size in the copy and builds the window from it.
 */
#include "foundation/DialogUtils.h"

#include "foundation/Registry.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int ControlTextLength(HWND control)
{
    return static_cast<int>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0));
}

// The control's text into a new malloc'd buffer of length + 1; null when it cannot be
// allocated. An empty or missing control gives an empty text.
char* ReadControlText(HWND control)
{
    // The length and the text come from two separate messages. WM_GETTEXT is given the room
    // including the terminator, so a text that grew in between is cut, and the terminators written
    // before and after keep the buffer a valid string if less arrives.
    int len = control ? ControlTextLength(control) : 0;
    if (len < 0) len = 0;
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(len) + 1));
    if (!buffer) return nullptr;
    buffer[0] = '\0';
    if (len > 0) SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(len) + 1, reinterpret_cast<LPARAM>(buffer));
    buffer[len] = '\0';
    return buffer;
}

} // namespace

void DialogItemText(HWND dialog, char** text, int controlId)
{
    // The old value is freed before anything else, so on entry *text must be null or come from
    // malloc.
    free(*text);
    *text = nullptr;
    HWND control = GetDlgItem(dialog, controlId);
    if (!control || ControlTextLength(control) <= 0) return;
    *text = ReadControlText(control);
}

void DialogItemString(HWND dialog, std::string& out, int controlId)
{
    char* text = nullptr;
    DialogItemText(dialog, &text, controlId);
    out = text ? text : "";
    free(text);
}

std::string DialogItemToString(HWND dialog, int controlId)
{
    std::string out;
    DialogItemString(dialog, out, controlId);
    return out;
}

bool GetListItemText(HWND dialog, int controlId, std::string& out)
{
    HWND control = GetDlgItem(dialog, controlId);
    int len = control ? ControlTextLength(control) : 0;
    if (len < 0) len = 0;
    // Lengths up to 1022 use the stack buffer (1022 + 1 is below 1024); 1023 goes to the heap. A
    // missing control counts as length 0, so it gives an empty string and true.
    if (len + 1 < 1024) {
        char local[1024];
        local[0] = '\0';
        SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(len) + 1, reinterpret_cast<LPARAM>(local));
        local[len] = '\0';
        out = local;
        return true;
    }
    char* buffer = ReadControlText(control);
    if (!buffer) return false;
    out = buffer;
    free(buffer);
    return true;
}

bool GetDlgItemTextAlloc(HWND dialog, int controlId, const std::function<void(const char*)>& setter)
{
    char* text = ReadControlText(GetDlgItem(dialog, controlId));
    if (!text) return false;
    // The buffer is freed as soon as the setter returns, so the setter must copy what it wants to
    // keep.
    setter(text);
    free(text);
    return true;
}

int GetDlgItemIntSigned(HWND dialog, int controlId)
{
    BOOL ok = FALSE;
    int value = static_cast<int>(GetDlgItemInt(dialog, controlId, &ok, TRUE));
    return ok ? value : 0;
}

void CenterChildWindow(HWND reference, HWND window)
{
    RECT ref, own;
    GetWindowRect(reference, &ref);
    GetWindowRect(window, &own);
    int width = own.right - own.left;
    int height = own.bottom - own.top;
    // Half the size difference is the offset: a reference from 100 to 500 and a window 200 wide
    // give 100 + (400 - 200) / 2 = 200. A window larger than the reference gets a negative offset
    // and sticks out on both sides.
    int left = ref.left + ((ref.right - ref.left) - width) / 2;
    int top = ref.top + ((ref.bottom - ref.top) - height) / 2;
    MoveWindow(window, left, top, width, height, TRUE);
}

void CenterWindowOver(HWND self, HWND reference)
{
    CenterChildWindow(reference, self);
}

void ClientRectOfChild(HWND parent, HWND child, RECT* out)
{
    GetWindowRect(child, out);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(out), 2);
}

bool SetWindowStyleBits(HWND window, DWORD clearBits, DWORD setBits)
{
    LONG_PTR old = GetWindowLongPtrA(window, GWL_STYLE);
    // Clearing comes before setting, so a bit given in both masks ends up set.
    LONG_PTR style = (old & ~static_cast<LONG_PTR>(clearBits)) | static_cast<LONG_PTR>(setBits);
    if (style == old) return false;
    SetWindowLongPtrA(window, GWL_STYLE, style);
    return true;
}

bool ListViewMoveItem(HWND listView, int from, int to)
{
    int count = static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return false;
    // The state has to be read before the deletion, which discards it with the row.
    UINT state = static_cast<UINT>(
        SendMessageA(listView, LVM_GETITEMSTATE, static_cast<WPARAM>(from), LVIS_FOCUSED | LVIS_SELECTED));
    SendMessageA(listView, LVM_DELETEITEM, static_cast<WPARAM>(from), 0);
    LVITEMA item;
    ZeroMemory(&item, sizeof(item));
    item.mask = LVIF_STATE;
    // The target index needs no correction after the deletion: moving row 0 of A B C D to 2 first
    // leaves B C D, and inserting at 2 gives B C A D.
    item.iItem = to;
    item.state = state;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    int index = static_cast<int>(SendMessageA(listView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index >= 0) {
        item.iItem = index;
        SendMessageA(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

bool ListViewSelectAll(HWND listView)
{
    LVITEMA item;
    ZeroMemory(&item, sizeof(item));
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    // Index -1 stands for every row.
    SendMessageA(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    return true;
}

int FillComboWithFiles(HWND dialog, int comboId, const char* pattern)
{
    HWND combo = GetDlgItem(dialog, comboId);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int added = 0;
    do {
        // cFileName has no folder part, so a caller that opens the chosen entry must add the
        // pattern's folder itself.
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.cFileName));
        ++added;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return added;
}

bool SaveListColumns(HWND listView, int count, const char* keyPath, const char* prefix)
{
    if (count <= 0) return false;
    Registry reg;
    if (!reg.Create(HKEY_CURRENT_USER, keyPath)) return false;
    HKEY key = reg.GetKey();
    std::vector<INT> widths(static_cast<size_t>(count));
    std::vector<INT> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        widths[static_cast<size_t>(i)] = static_cast<INT>(SendMessageA(listView, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
    SendMessageA(listView, LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(order.data()));
    // Each entry is a 4-byte INT, so five columns make 20 bytes. LoadListColumns relies on this
    // size to tell whether a stored layout fits the list.
    const DWORD bytes = static_cast<DWORD>(count) * 4;
    std::string base = prefix ? prefix : "";
    RegSetValueExA(key, (base + "w").c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(widths.data()), bytes);
    RegSetValueExA(key, (base + "o").c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(order.data()), bytes);
    return true;
}

bool LoadListColumns(HWND listView, int count, const char* keyPath, const char* prefix)
{
    if (count <= 0) return false;
    Registry reg;
    if (!reg.Create(HKEY_CURRENT_USER, keyPath)) return false;
    HKEY key = reg.GetKey();
    const DWORD bytes = static_cast<DWORD>(count) * 4;
    std::string base = prefix ? prefix : "";
    std::vector<INT> values(static_cast<size_t>(count));

    // The size goes in as the buffer's capacity and comes back as the stored length. A layout
    // saved for five columns (20 bytes) is therefore ignored by a list of six (24 bytes), which
    // keeps its current widths.
    DWORD size = bytes;
    if (RegQueryValueExA(key, (base + "w").c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(values.data()),
                         &size) == ERROR_SUCCESS &&
        size == bytes) {
        for (int i = 0; i < count; ++i)
            SendMessageA(listView, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                         MAKELPARAM(values[static_cast<size_t>(i)] & 0xFFFF, 0));
    }
    bool restored = false;
    // The first query overwrote size, so it is set again. Reusing values is possible because the
    // widths have already been sent to the control.
    size = bytes;
    if (RegQueryValueExA(key, (base + "o").c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(values.data()),
                         &size) == ERROR_SUCCESS &&
        size == bytes) {
        SendMessageA(listView, LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(values.data()));
        restored = true;
    }
    return restored;
}

namespace {
int CALLBACK BrowseCallback(HWND hWnd, UINT msg, LPARAM, LPARAM data)
{
    // TRUE marks data as a path string rather than an item ID list. The selection can only be set
    // once the browser window exists, hence the wait for this message.
    if (msg == BFFM_INITIALIZED) SendMessageA(hWnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
} // namespace

bool BrowseForFolder(HWND owner, std::string& folder, const char* title)
{
    // The callback reads this copy while the browser is open, so it must live until
    // SHBrowseForFolderA returns.
    std::string start = folder;
    BROWSEINFOA bi;
    ZeroMemory(&bi, sizeof(bi));
    bi.hwndOwner = owner;
    bi.pidlRoot = nullptr;
    bi.lpszTitle = (title && *title) ? title : "Select a Folder and Click OK";
    // BIF_NEWDIALOGSTYLE requires COM to be initialised on the calling thread as a single-threaded
    // apartment.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    bi.lpfn = &BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    if (!pidl) return false;
    char path[MAX_PATH];
    bool ok = SHGetPathFromIDListA(pidl, path) != FALSE;
    CoTaskMemFree(pidl);
    if (ok) folder = path;
    return ok;
}

bool IsDisplayHeightAtLeast600()
{
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return false;
    int height = GetDeviceCaps(dc, VERTRES);
    DeleteDC(dc);
    return height >= 600;
}

namespace {
bool SkipUtf16String(const unsigned char* data, size_t size, size_t& pos)
{
    for (;;) {
        // The check before each unit stops an unterminated text at the end of the data. "Hi" takes
        // 6 bytes, so pos moves from 26 to 32, just past the terminator.
        if (pos + 2 > size) return false;
        WORD ch = static_cast<WORD>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        if (ch == 0) return true;
    }
}

// Skips a menu or class field: 0xFFFF plus an ordinal, or a NUL-terminated UTF-16 text.
bool SkipSzOrOrdinal(const unsigned char* data, size_t size, size_t& pos)
{
    if (pos + 2 > size) return false;
    if (data[pos] == 0xFF && data[pos + 1] == 0xFF) {
        // Marker and ordinal take two bytes each. An absent menu is a single zero word instead,
        // which the string path skips as an empty text.
        pos += 4;
        return pos <= size;
    }
    return SkipUtf16String(data, size, pos);
}
} // namespace

int AdjustDialogTemplateFont(unsigned char* data, size_t size, bool largeDisplay, int minPt,
                             int preferredPt, bool keepFont)
{
    if (size < 4) return -1;
    WORD second = static_cast<WORD>(data[2] | (data[3] << 8));
    // An extended template has 0xFFFF as its second word and a 26-byte header; the standard header
    // has 18 bytes. The three fields that follow vary in length, so the point size can only be
    // found by skipping them in order.
    size_t pos = (second == 0xFFFF) ? 26 : 18;
    if (pos > size) return -1;
    if (!SkipSzOrOrdinal(data, size, pos)) return -1;   // menu
    if (!SkipSzOrOrdinal(data, size, pos)) return -1;   // window class
    if (!SkipUtf16String(data, size, pos)) return -1;   // title
    if (pos + 2 > size) return -1;
    if (!keepFont && largeDisplay) {
        int points = data[pos] | (data[pos + 1] << 8);
        // With minPt 8 and preferredPt 10, a size of 8 becomes 10 and 12 stays. The second branch
        // sees only sizes that reach preferredPt: with preferredPt 0 and minPt 9, 8 becomes 9.
        if (points < preferredPt) points = preferredPt;
        else if (points < minPt) points = minPt;
        data[pos] = static_cast<unsigned char>(points & 0xFF);
        data[pos + 1] = static_cast<unsigned char>((points >> 8) & 0xFF);
    }
    return static_cast<int>(pos);
}

HWND LoadDialogFromResource(HINSTANCE instance, int dialogId, HWND parent, DLGPROC proc,
                            LPARAM initParam, int minPt, int preferredPt, bool keepFont)
{
    HRSRC info = FindResourceA(instance, MAKEINTRESOURCEA(dialogId), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!info) return nullptr;
    HGLOBAL res = LoadResource(instance, info);
    DWORD size = SizeofResource(instance, info);
    const void* bytes = res ? LockResource(res) : nullptr;
    if (!bytes || size == 0) return nullptr;
    // DWORD-aligned copy: the dialog manager reads the template in place.
    std::vector<DWORD> copy((size + 3) / 4);
    // Resource memory is not to be written to, so the font is patched in this copy. Rounding up
    // makes room for the last bytes: 101 bytes take 26 DWORDs.
    memcpy(copy.data(), bytes, size);
    unsigned char* data = reinterpret_cast<unsigned char*>(copy.data());
    bool large = !keepFont && IsDisplayHeightAtLeast600();
    AdjustDialogTemplateFont(data, size, large, minPt, preferredPt, keepFont);
    // The template is needed only during this call, so the copy may be released on return. The
    // dialog is modeless, so the caller ends it with DestroyWindow, not EndDialog.
    return CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(data), parent, proc,
                                      initParam);
}
