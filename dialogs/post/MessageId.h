#pragma once
// Message-IDs of new posts: a fresh GUID folded into three CRC-32 values, each written in
// base 65, then "@" and the message-id domain, all in angle brackets.
#include <string>

// The setting that names the domain after the at sign, and its value when it is unset or
// not a plain domain name.
extern const char* const kMessageIdDomainSetting;   // "MessageIdDomain"
extern const char* const kDefaultMessageIdDomain;   // "pellwick.invalid"

// The Message-ID text for these 16 GUID bytes (in memory order) and domain.
std::string MessageIdFromGuid(const unsigned char guid[16], const std::string& domain);

// The domain from the program-wide settings; the default when the value is empty or holds
// anything but letters, digits, "-", "_" and ".", which would break the id's syntax.
std::string MessageIdDomain();

// A new Message-ID from a fresh GUID and MessageIdDomain().
std::string MakeMessageId();

// Where fresh GUIDs come from (CoCreateGuid unless a test puts its own source in); returns
// the source it replaced. A null source restores CoCreateGuid.
using GuidSource = bool (*)(unsigned char out[16]);
GuidSource SetGuidSource(GuidSource source);
