/*
 * Opens pages of the help file and reads numbers from dialog items. ShowHelpTopic calls the
 * replacement hook if one is set; otherwise it joins the path from GetHelpFilePath with the page
 * and calls the function found by GetHtmlHelp. Both dialog readers copy the item's text into a
 * local buffer and leave its interpretation to ArticleNumberFromItemText. GetDlgItemCount then
 * decides between that result and the value already held.
 */
#include "dialogs/gui/HelpTopic.h"

#include <cstring>

#include "foundation/Registry.h"

std::string GetHelpFilePath()
{
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that was cut short returns the buffer size, so it is refused here as well.
    if (n == 0 || n >= MAX_PATH) return "";
    std::string text(path, n);
    size_t dot = text.find_last_of('.');
    size_t slash = text.find_last_of("\\/");
    // A dot counts just when it follows the last slash: "C:\v1.2\prog" becomes "C:\v1.2\prog.chm",
    // with the folder name left whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) text.erase(dot);
    return text + ".chm";
}

HtmlHelpFn GetHtmlHelp()
{
    static HtmlHelpFn fn = nullptr;
    // Set before the attempt, so a failed load is not repeated and later calls return null at
    // once. The module is not released here, because fn points into it.
    static bool tried = false;
    if (tried) return fn;
    tried = true;
    HMODULE module = nullptr;
    Registry key;
    if (key.Open(HKEY_CLASSES_ROOT, "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32", KEY_READ)) {
        std::string dll = key.GetString("", "");
        // Only an absolute path from the registration: a bare name would be searched for
        // in the current folder, which may hold anything.
        if (dll.size() > 2 && dll[1] == ':') module = LoadLibraryA(dll.c_str());
    }
    // Only the system folder: a bare-name load would also search the program and current
    // folders, where a planted copy could be picked up.
    if (!module) module = LoadLibraryExA("hhctrl.ocx", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module) fn = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(14))));
    return fn;
}

namespace {
HelpTopicHook gHelpTopicHook = nullptr;
}

HelpTopicHook SetHelpTopicHook(HelpTopicHook hook)
{
    HelpTopicHook previous = gHelpTopicHook;
    gHelpTopicHook = hook;
    return previous;
}

void ShowHelpTopic(HWND owner, const char* page)
{
    if (gHelpTopicHook) {
        gHelpTopicHook(owner, page);
        return;
    }
    HtmlHelpFn help = GetHtmlHelp();
    if (!help) return;
    // For "ServerTab.html" this gives a form such as "C:\dir\prog.chm::/ServerTab.html".
    std::string topic = GetHelpFilePath() + "::/" + (page ? page : "");
    const UINT kDisplayToc = 1, kDisplayTopic = 0; // HH_DISPLAY_TOC, HH_DISPLAY_TOPIC
    help(owner, topic.c_str(), kDisplayToc, 0);
    help(owner, topic.c_str(), kDisplayTopic, 0);
}

ArticleNumber ArticleNumberFromItemText(const char* text, size_t length, bool* startsWithDigit)
{
    if (startsWithDigit) *startsWithDigit = false;
    // The callers' 256-byte buffers hold at most 255 characters, so a length of 255 may mean a cut
    // text and is refused.
    if (!text || length == 0 || length >= 255) return ArticleNumber();
    ArticleNumber number;
    bool ok = number.Parse(text);
    if (startsWithDigit) *startsWithDigit = ok;
    return number;
}

ArticleNumber GetDlgItemArticleNumber(HWND dialog, int itemId, bool* startsWithDigit)
{
    char text[256] = {};
    int n = GetDlgItemTextA(dialog, itemId, text, sizeof text);
    return ArticleNumberFromItemText(text, n > 0 ? static_cast<size_t>(n) : 0, startsWithDigit);
}

ArticleNumber GetDlgItemCount(HWND dialog, int itemId, ArticleNumber held)
{
    char text[256] = {};
    int n = GetDlgItemTextA(dialog, itemId, text, sizeof text);
    bool fits = false;
    ArticleNumber number = ArticleNumberFromItemText(text, n > 0 ? static_cast<size_t>(n) : 0, &fits);
    // A cleared flag with a digit in front means the number could not be taken. With 40 held, "12"
    // gives 12 and a row of thirty nines gives 40.
    return !fits && text[0] >= '0' && text[0] <= '9' ? held : number;
}
