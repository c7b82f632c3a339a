#pragma once
// The main window's "Post Article" command: a new article with a fresh Message-ID, the
// user's From address, the program's User-Agent and the current newsgroup, in a new post
// editor whose Send stores it in the OutBox.
#include <windows.h>

#include <string>

// The post folder ("PostFolder", default "$(MyDocuments)Pellwick\Posts"), macros expanded.
std::string PostFolderRoot();

// "Pellwick/" and the program's version (first, second and fourth numbers).
std::string PostUserAgent();

// Opens the editor, owned by mainWnd, which receives PW_FORMDONE when the post has been
// stored. currentGroup: the newsgroup the first search session is on ("" for none).
// Returns true (the command is always taken).
bool OnNewPost(HWND mainWnd, const std::string& currentGroup);
