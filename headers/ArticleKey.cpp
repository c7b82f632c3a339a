#include "headers/ArticleKey.h"

#include <cstring>

std::string MakeArticleKey(const char* subject, const char* group, const char* messageId, int part, int total)
{
    std::string key = messageId ? messageId : "";
    key += '!';
    key += group ? group : "";
    key += '!';
    key += subject ? subject : "";
    key += '(' + std::to_string(part) + '/' + std::to_string(total) + ')';
    return key;
}

bool SplitArticleKey(const char* key, std::string* second, std::string* first, std::string* rest)
{
    if (!key)
        return false;
    const char* bang1 = std::strchr(key, '!');
    if (!bang1)
        return false;
    const char* bang2 = std::strchr(bang1 + 1, '!');
    if (!bang2)
        return false;
    if (second)
        second->assign(key, bang1);
    if (first)
        first->assign(bang1 + 1, bang2);
    if (rest)
        rest->assign(bang2 + 1);
    return true;
}

const char* SkipArticleKeyFields(const char* key)
{
    if (!key)
        return nullptr;
    const char* bang1 = std::strchr(key, '!');
    const char* bang2 = bang1 ? std::strchr(bang1 + 1, '!') : nullptr;
    return bang2 ? bang2 + 1 : key;
}
