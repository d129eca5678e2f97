/*
 * Checks the connect-src rule that content_security_policy derives from the backend address. An
 * accepted address is added in lower case together with its WebSocket twin, ws for http and wss
 * for https.
 */
#include <gtest/gtest.h>

#include "host/page/content_policy.h"

using tessaro::host::content_security_policy;

TEST(ContentPolicy, AllowsExactlyTheBackendOfTheConnection) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:54321",
         "connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321"},
        {"https://abc.example.co/",
         "connect-src 'self' https://abc.example.co wss://abc.example.co"},
        {"HTTPS://Abc.Example.co:8443",
         "connect-src 'self' https://abc.example.co:8443 wss://abc.example.co:8443"},
        {"http://[::1]:9000", "connect-src 'self' http://[::1]:9000 ws://[::1]:9000"},
        {"https://x.org; script-src *", "connect-src 'self'"},
        {"https://x.org/rest/v1", "connect-src 'self'"},
        {"*", "connect-src 'self'"},
        {"data:", "connect-src 'self'"},
        {"", "connect-src 'self'"},
    };
    for (const auto& [url, policy] : cases) EXPECT_EQ(content_security_policy(url), policy) << url;
}
