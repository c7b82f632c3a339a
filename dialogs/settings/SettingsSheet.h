#pragma once
// The settings sheet: fourteen pages in one modal property sheet, each bound to the
// settings record. Every page shares one dialog procedure that takes the common steps
// (its log lines, tooltips, changed/unchanged, Apply, Help and F1); a page supplies only
// what is its own through a SettingsPage row. GUI thread only.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Writes a page's numbered initialisation lines ("%T: CPS: <line>") in order while the
// log switch is on. The common procedure writes the first before the tooltips and the
// second after them; a page's Init step takes more with Next; the rest follow at the end.
class PageInitLog {
public:
    explicit PageInitLog(const char* const* lines) : m_lines(lines) {}
    void Next();
    void Rest();

private:
    const char* const* m_lines;
    size_t m_next = 0;
};

struct SettingsPage {
    const char* title;      // the tab's text
    int dialogId;           // the page's template
    const char* helpTopic;  // the help file's page for Help and F1
    const char* const* logLines;  // null-terminated
    // Each step may be null. beforeTooltips runs after the first log line.
    void (*beforeTooltips)(HWND page);
    void (*init)(HWND page, PageInitLog& log);
    // Stores the page's values; false (after a box saying why) keeps the sheet open on the
    // page, as for a number the user must correct or a save that failed.
    bool (*apply)(HWND page);
    // A command the page handles itself; true when it took it.
    bool (*command)(HWND page, int controlId, int code);
    // The tooltip text of a control, or null for none.
    const char* (*tooltip)(int controlId);
    // Check boxes and radio buttons whose click marks the page changed; 0 ends the list.
    const int* changeButtons;
    // Asked when the page is left; false keeps the user on it.
    bool (*canLeave)(HWND page);
};

// The page table, in tab order; its size is kSettingsPageCount.
extern const SettingsPage* const gSettingsPages[];
extern const size_t kSettingsPageCount;

// Runs the sheet modally over the owner; returns what the property sheet returns.
INT_PTR CreatePropertySheet(HWND owner);

// The shared dialog procedure of every page.
INT_PTR CALLBACK SettingsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// Enables or disables Apply for the page (the sheet's changed and unchanged messages).
void MarkPageChanged(HWND page);
void MarkPageUnchanged(HWND page);

// A control's whole text; a number field read as an unsigned decimal (0 when the text is
// not one, or too large); a spin control's range.
std::string PageItemText(HWND page, int controlId);
unsigned PageItemNumber(HWND page, int controlId);
// A number of the record's 32-bit fields shown as a signed decimal (a stored negative
// value shows its sign).
void SetPageItemSigned(HWND page, int controlId, uint32_t value);
// A control bound to one number of the settings record, for a page's tables of flags
// and numbers.
struct PageSetting {
    int controlId;
    uint32_t (*get)();
    void (*set)(uint32_t);
};

// A number field bound to one number of the settings record and the range it may hold.
struct PageNumber {
    int controlId;
    uint32_t (*get)();
    void (*set)(uint32_t);
    uint32_t low, high;
};
// Reads every field of the table: an emptied field keeps (and shows again) the stored
// value; a text that is no number, or one outside its range, gets the field's box and
// false, and then nothing of the table is stored. True once all are stored.
bool StorePageNumbers(HWND page, const PageNumber* rows, size_t count);
template <size_t N>
bool StorePageNumbers(HWND page, const PageNumber (&rows)[N])
{
    return StorePageNumbers(page, rows, N);
}

// SaveConfig for a page's Apply: a save that failed is said in a box (the values hold for
// this run; the error log has the details), once for the whole sheet however many pages
// find it: each page saves the same record. False when the save failed.
bool SavePageSettings(HWND page);
// A page's own box about a failed save, shown unless the sheet has said one already; a
// later SavePageSettings of the sheet then says nothing more.
void SaySettingsNotSaved(HWND page, const char* text);

// A check box from a flag (checked when non-zero), and the flag from the box (1 or 0).
void SetPageCheck(HWND page, int controlId, uint32_t flag);
uint32_t PageCheck(HWND page, int controlId);
void SetPageSpinRange(HWND page, int spinId, int low, int high);
