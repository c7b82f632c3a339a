#pragma once
// The program's HTML help file (its own path with the extension ".chm") and its pages,
// and small readers of dialog controls that the windows share.
#include <windows.h>

#include <string>

#include "headers/ArticleRange.h"

// The program file's path with ".chm" in place of its extension; "" when the path does
// not fit in 260 characters.
std::string GetHelpFilePath();
// Opens the help file's contents and then the page ("ServerTab.html") in HTML Help.
// Nothing is shown or reported when HTML Help cannot be loaded.
void ShowHelpTopic(HWND owner, const char* page);
// Replaces what ShowHelpTopic does (null restores HTML Help), as SetShellLauncher does for
// the shell: tests record the pages asked for instead of opening a help window. Returns
// the previous replacement.
using HelpTopicHook = void (*)(HWND owner, const char* page);
HelpTopicHook SetHelpTopicHook(HelpTopicHook hook);
// HtmlHelpA, taken by ordinal 14 from the registered HTML Help control or hhctrl.ocx;
// null when neither loads.
using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
HtmlHelpFn GetHtmlHelp();

// The item's text (at most 255 characters) read as an article number; digits stops at
// the first non-digit. *startsWithDigit (optional) tells whether the text began with a
// number that fits in 64 bits. An empty text, one that fills the whole buffer, or digits
// past 64 bits give 0 with the flag cleared.
ArticleNumber GetDlgItemArticleNumber(HWND dialog, int itemId, bool* startsWithDigit = nullptr);
// A count field whose value the caller already holds: the field's number; `held` when its
// digits run past 64 bits (a number typed too long changes nothing, where it once wrapped
// to an unrelated count); 0 when the text begins with no digit.
ArticleNumber GetDlgItemCount(HWND dialog, int itemId, ArticleNumber held);
// The same rule over a text already read.
ArticleNumber ArticleNumberFromItemText(const char* text, size_t length, bool* startsWithDigit);
