#pragma once
// Web addresses for the help, newsgroup information, NZB search and account pages.
// Plain text work, no system calls.
#include <cstdint>
#include <map>
#include <string>

class URL {
public:
    // Query-value encoding: a blank becomes "+"; the bytes of " #$%&+,/:;=?@", control
    // bytes (below 33) and bytes of 128 and above become "%XX" (upper-case hex); every
    // other byte stays.
    static std::string Encode(const char* text);

    // scheme://[user[:password]@]host[:port]/path[?name=value&...]; a password without a
    // user is dropped, a leading "/" of the path is not doubled, port 0 means none; only
    // the parameter values are encoded (names in the map's order).
    static std::string Compose(const std::string& scheme, const std::string& user, const std::string& password,
                               const std::string& host, uint32_t port, const std::string& path,
                               const std::map<std::string, std::string>& params);
};
