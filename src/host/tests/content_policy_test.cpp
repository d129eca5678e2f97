#include <gtest/gtest.h>

#include "host/content_policy.h"

using tessaro::host::content_security_policy;

TEST(ContentPolicy, AllowsTheBackendOriginsOfTheUiBuild) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"connectSrc":["http://127.0.0.1:54321","ws://127.0.0.1:54321"]})",
         "connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321"},
        {R"({"connectSrc":["https://abc.example.co","wss://abc.example.co"]})",
         "connect-src 'self' https://abc.example.co wss://abc.example.co"},
        {R"({"connectSrc":["*", "https://x.org; script-src *", "data:", 5]})",
         "connect-src 'self'"},
        {"not json", "connect-src 'self'"},
        {"", "connect-src 'self'"},
    };
    for (const auto& [file, policy] : cases)
        EXPECT_EQ(content_security_policy(file), policy) << file;
}
