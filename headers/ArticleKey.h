#pragma once
// The key a download-queue item without an article number (an NZB segment) travels
// under: message-id "!" group "!" subject "(" part "/" total ")". NServ-style ids hold "!"
// themselves, so the id and group fields carry "!" as "%21" and "%" as "%25": the key
// splits back into the very id it was made from, and the subject (after the second "!")
// may hold anything.
#include <string>

std::string MakeArticleKey(const char* subject, const char* group, const char* messageId, int part, int total);
// The message-id into second, the group into first (both unescaped), the rest (subject
// and counter) into rest. False for a null key or one with fewer than two "!".
bool SplitArticleKey(const char* key, std::string* second, std::string* first, std::string* rest);
// Just past the second "!"; the whole key when it has fewer than two; null stays null.
const char* SkipArticleKeyFields(const char* key);
// The escaping of the id and group fields, and its reverse (a "%" not followed by "21"
// or "25" stays as it is).
std::string EscapeArticleKeyField(const std::string& text);
std::string UnescapeArticleKeyField(const std::string& text);
