#pragma once
// The key a download-queue item without an article number (an NZB segment) travels
// under: message-id "!" group "!" subject "(" part "/" total ")". A message-id or
// subject that itself holds "!" cannot be told apart; nothing is escaped.
#include <string>

std::string MakeArticleKey(const char* subject, const char* group, const char* messageId, int part, int total);
// The message-id into second, the group into first, the rest (subject and counter) into
// rest. False for a null key or one with fewer than two "!".
bool SplitArticleKey(const char* key, std::string* second, std::string* first, std::string* rest);
// Just past the second "!"; the whole key when it has fewer than two; null stays null.
const char* SkipArticleKeyFields(const char* key);
