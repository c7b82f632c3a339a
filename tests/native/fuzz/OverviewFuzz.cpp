// Overview (XOVER) lines from a server into header-cache records and back: each line
// becomes an XOverItem, written relative to the previous one where it can be, into a
// buffer of exactly the size calc_transition gives; the record must read back through
// CArticleInfo::ParseCacheRecord with the line's number, message-id and date, and (in a
// full record) its subject and poster. The input is lines (LF).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "headers/ArticleInfo.h"
#include "headers/XOverItem.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& line, const std::string& record)
{
    std::fprintf(stderr, "%s\nline:   \"%s\"\nrecord: \"%s\"\n", what, line.c_str(), record.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size() && lines.size() < 16;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(std::string(text.c_str() + start, end - start).c_str());
        start = end + 1;
    }

    std::unique_ptr<XOverItem> parentItem;
    std::unique_ptr<CArticleInfo> parentInfo;
    for (const std::string& line : lines) {
        std::unique_ptr<XOverItem> item(new XOverItem(line.c_str()));
        if (!item->IsValid()) {
            if (item->calc_transition(nullptr) != 0) Fail("an invalid line measures a record", line, "");
            continue;
        }
        const XOverItem* parent = parentItem && item->UsesParent(parentItem.get()) ? parentItem.get() : nullptr;
        const size_t n = item->calc_transition(parent);
        std::unique_ptr<char[]> buffer(new char[n]);
        char* pos = buffer.get();
        if (!item->to_transition(pos, parent)) Fail("to_transition failed", line, "");
        const std::string record(buffer.get(), static_cast<size_t>(pos - buffer.get()));
        if (record.size() != n) Fail("calc_transition differs from the bytes written", line, record);

        std::unique_ptr<CArticleInfo> info(new CArticleInfo);
        const char* read = record.c_str();
        if (!info->ParseCacheRecord(read, parent ? parentInfo.get() : nullptr))
            Fail("the record does not read back", line, record);
        if (info->GetNumber() != item->GetNumber()) Fail("number differs", line, record);
        // A relative record carries no subject or poster: the reader takes its parent's.
        if (!parent && !info->subject.Equals(item->subject, item->subjectLen)) Fail("subject differs", line, record);
        if (!parent && !info->poster.Equals(item->poster, item->posterLen)) Fail("poster differs", line, record);
        if (info->GetMessageId() != std::string(item->msgId, item->msgIdLen))
            Fail("message-id differs", line, record);
        if (item->record.date >= kCacheDateOrigin && info->date != item->record.date)
            Fail("date differs", line, record);

        parentItem = std::move(item);
        parentInfo = std::move(info);
    }
    return 0;
}
