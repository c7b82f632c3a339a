#include "dialogs/post/MessageId.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>

#include "foundation/CRC.h"
#include "foundation/Globals.h"
#include "foundation/settings/Settings.h"

const char* const kMessageIdDomainSetting = "MessageIdDomain";
const char* const kDefaultMessageIdDomain = "pellwick.invalid";

namespace {

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$%_";
const uint32_t kBase = 65;

bool SystemGuid(unsigned char out[16])
{
    GUID g;
    if (FAILED(CoCreateGuid(&g))) return false;
    static_assert(sizeof g == 16, "a GUID is 16 bytes");
    std::memcpy(out, &g, sizeof g);
    return true;
}

GuidSource gGuidSource = SystemGuid;

void AppendBase65(std::string& text, uint32_t value)
{
    // Least significant digit first; a value of 0 still gives one digit.
    do {
        text += kDigits[value % kBase];
        value /= kBase;
    } while (value != 0);
}

// A Message-ID has at most 250 characters: "<", up to 18 digits, "@", the domain, ">".
const size_t kMaxDomainLength = 250 - 21;

bool IsPlainDomain(const std::string& domain)
{
    if (domain.empty() || domain.size() > kMaxDomainLength) return false;
    // Dot-separated words without an empty one: "a..b", ".a" or "a." is no valid id part,
    // and a server refuses the post for good.
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos) return false;
    for (char c : domain) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::string MessageIdFromGuid(const unsigned char guid[16], const std::string& domain)
{
    std::string id = "<";
    AppendBase65(id, Crc32Buffer(guid, 8));
    AppendBase65(id, Crc32Buffer(guid + 4, 4));
    AppendBase65(id, Crc32Buffer(guid, 16));
    id += "@" + domain + ">";
    return id;
}

std::string MessageIdDomain()
{
    std::string domain = gSettings.GetString(kMessageIdDomainSetting, kDefaultMessageIdDomain, true);
    return IsPlainDomain(domain) ? domain : std::string(kDefaultMessageIdDomain);
}

std::string MakeMessageId()
{
    unsigned char guid[16] = {};
    if (!gGuidSource(guid)) {
        // Without a GUID the id would repeat; the tick count and process id keep two posts
        // of two runs apart, and a count two posts of one tick (the same id would give the
        // same post file, and the second Send would overwrite the first post).
        static uint32_t count = 0;
        ULONGLONG tick = GetTickCount64();
        DWORD pid = GetCurrentProcessId();
        ++count;
        std::memcpy(guid, &tick, sizeof tick);
        std::memcpy(guid + 8, &pid, sizeof pid);
        std::memcpy(guid + 12, &count, sizeof count);
    }
    return MessageIdFromGuid(guid, MessageIdDomain());
}

GuidSource SetGuidSource(GuidSource source)
{
    GuidSource previous = gGuidSource;
    gGuidSource = source ? source : SystemGuid;
    return previous;
}
