/*
 * Builds web addresses as text: Compose joins the parts in order and passes each parameter value
 * through Encode, leaving names and the other parts as given.
 */
#include "foundation/URL.h"

#include <cstring>

std::string URL::Encode(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    static const char kReserved[] = " #$%&+,/:;=?@";
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        // Unsigned, so that a byte such as 0xE9 compares as 233 and gives table indexes 14 and 9,
        // hence "%E9".
        unsigned char c = static_cast<unsigned char>(*p);
        // Tested first, because a blank is also below 33 and in kReserved and would otherwise
        // become "%20".
        if (c == ' ') {
            out += '+';
        } else if (c < 33 || c >= 128 || std::strchr(kReserved, static_cast<char>(c))) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string URL::Compose(const std::string& scheme, const std::string& user, const std::string& password,
                         const std::string& host, uint32_t port, const std::string& path,
                         const std::map<std::string, std::string>& params)
{
    std::string out = scheme + "://";
    if (!user.empty()) {
        out += user;
        if (!password.empty()) out += ":" + password;
        out += "@";
    }
    out += host;
    if (port != 0) out += ":" + std::to_string(port);
    out += "/";
    if (!path.empty()) out += path[0] == '/' ? path.substr(1) : path;
    if (!params.empty()) {
        out += "?";
        bool first = true;
        for (const auto& param : params) {
            if (!first) out += "&";
            first = false;
            out += param.first + "=" + Encode(param.second.c_str());
        }
    }
    return out;
}
