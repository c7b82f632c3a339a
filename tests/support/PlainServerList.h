#pragma once
// A connection refuses to start while no server list is published (there is no engine):
// without one it cannot know whether a server requires TLS. Tests that drive connections
// against their own plain servers without an engine include this header: at the start of
// every test, when nothing is published, it publishes a list that knows every host and
// asks TLS of none. A test that publishes its own list (or clears it) still can; the next
// test starts with this one again.
#include <gtest/gtest.h>

#include <string>

#include "connections/NNTPLinks.h"

namespace pwtest {

class PlainServerList : public NNTPServerLookup {
public:
    int GetServerInt(const char*, const char*, int def) override { return def; }
    std::string GetServerString(const char*, const char*, const char* def) override { return def ? def : ""; }
    bool IsKnownServer(const char*) override { return true; }
};

inline PlainServerList g_plainServerList;

class PlainServerListPublisher : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!g_NNTPServerLookup) g_NNTPServerLookup = &g_plainServerList;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (g_NNTPServerLookup == &g_plainServerList) g_NNTPServerLookup = nullptr;
    }
};

inline const bool kPlainServerListPublisherAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlainServerListPublisher);
    return true;
}();

} // namespace pwtest
