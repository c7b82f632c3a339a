/*
 * Joins a message-id, a group and a subject with its part counter into one string with "!" between
 * them, and takes such a string apart again. Escaping keeps a bare "!" out of the first two
 * fields, so a scan from the left finds both separators whatever the subject holds. Splitting must
 * therefore come before unescaping.
 */
#include "headers/ArticleKey.h"

#include <cstring>

std::string MakeArticleKey(const char* subject, const char* group, const char* messageId, int part, int total)
{
    std::string key = EscapeArticleKeyField(messageId ? messageId : "");
    key += '!';
    key += EscapeArticleKeyField(group ? group : "");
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
    // The outputs are optional and are written only once both separators are found, so a failed
    // split leaves them untouched.
    if (second)
        *second = UnescapeArticleKeyField(std::string(key, bang1));
    if (first)
        *first = UnescapeArticleKeyField(std::string(bang1 + 1, bang2));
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

std::string EscapeArticleKeyField(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '!')
            out += "%21";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

std::string UnescapeArticleKeyField(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '2' && (text[i + 2] == '1' || text[i + 2] == '5')) {
            out += text[i + 2] == '1' ? '!' : '%';
            // Stepping over the two digits keeps decoded text from being decoded again: "%2521"
            // gives "%21", not "!".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
