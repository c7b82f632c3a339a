/*
 * Makes Message-IDs by hashing three overlapping ranges of 16 bytes and writing each hash in base
 * 65. MakeMessageId gets the bytes from gGuidSource, or fills them itself when that fails, and
 * passes them to MessageIdFromGuid with the domain from MessageIdDomain. The source is shared by
 * the whole program and is never null, because SetGuidSource puts SystemGuid in place of a null
 * one.
 */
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

// Exactly kBase characters; the two must change together, or value % kBase could index past the
// digits.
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

// For example, 70 gives "FB": 70 % 65 is 5, "F", and 70 / 65 leaves 1, "B". A 32-bit value needs
// at most six digits.
void AppendBase65(std::string& text, uint32_t value)
{
    // Least significant digit first; a value of 0 still gives one digit.
    do {
        text += kDigits[value % kBase];
        value /= kBase;
    } while (value != 0);
}

bool IsPlainDomain(const std::string& domain)
{
    if (domain.empty()) return false;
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
        // of one run, and of two runs, apart.
        ULONGLONG tick = GetTickCount64();
        DWORD pid = GetCurrentProcessId();
        std::memcpy(guid, &tick, sizeof tick);
        // The tick count fills bytes 0 to 7 and the process id bytes 8 to 11.
        std::memcpy(guid + 8, &pid, sizeof pid);
    }
    return MessageIdFromGuid(guid, MessageIdDomain());
}

GuidSource SetGuidSource(GuidSource source)
{
    GuidSource previous = gGuidSource;
    gGuidSource = source ? source : SystemGuid;
    return previous;
}
