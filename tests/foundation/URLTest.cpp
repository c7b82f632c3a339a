/*
 * Checks URL encoding and the assembly of whole URLs through tables of inputs and expected texts.
 */
#include <gtest/gtest.h>

#include "foundation/URL.h"

TEST(URL, EncodeTable)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A space becomes a plus sign, and a real plus therefore %2B. Control bytes below 0x20 and
    // bytes from 0x80 up are escaped with capital hex digits, but 0x7F passes unchanged.
    const Case cases[] = {
        {"a b&c", "a+b%26c"},
        {"\xE9", "%E9"},
        {"~", "~"},
        {"", ""},
        {"#$%&+,/:;=?@", "%23%24%25%26%2B%2C%2F%3A%3B%3D%3F%40"},
        {"\t\x01\x7F!", "%09%01\x7F!"},
        {"alt.binaries.test", "alt.binaries.test"},
        {"\xFF\x80", "%FF%80"},
    };
    for (const Case& c : cases) EXPECT_EQ(URL::Encode(c.in), c.out) << c.in;
    EXPECT_EQ(URL::Encode(nullptr), "");
}

TEST(URL, ComposeTable)
{
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> q = {{"q", "a b"}};
    const std::map<std::string, std::string> two = {{"z", "1&2"}, {"a", "x/y"}};
    struct Case {
        const char* user;
        const char* password;
        uint32_t port;
        const char* path;
        const std::map<std::string, std::string>* params;
        const char* out;
    };
    // Port 0 leaves the port out, and a password without a user is dropped. The path gets exactly
    // one leading slash. Parameters follow the map's key order, so a comes before z although z was
    // listed first.
    const Case cases[] = {
        {"", "", 0, "x.php", &q, "s://h/x.php?q=a+b"},
        {"", "", 0, "/x.php", &q, "s://h/x.php?q=a+b"},
        {"u", "", 0, "", &none, "s://u@h/"},
        {"", "secret", 0, "", &none, "s://h/"},
        {"u", "p", 8080, "dir/page", &none, "s://u:p@h:8080/dir/page"},
        {"", "", 0, "p", &two, "s://h/p?a=x%2Fy&z=1%262"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URL::Compose("s", c.user, c.password, "h", c.port, c.path, *c.params), c.out) << c.out;
}
