#include "cors.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

std::string header(const HeaderList& headers, const std::string& name) {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return "";
}

TEST(CorsPolicy, AllowsTheAppAndConfiguredOriginsOnly) {
    const CorsPolicy policy(split_origins("http://127.0.0.1:5173, http://localhost:8080/"));
    for (const std::string origin :
         {"tessaro://app", "http://127.0.0.1:5173", "http://localhost:8080"}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(header(policy.response_headers(origin), "Access-Control-Allow-Origin"), origin);
        EXPECT_NE(header(policy.response_headers(origin), "Access-Control-Expose-Headers")
                      .find("Content-Range"),
                  std::string::npos);
    }
    for (const std::string origin :
         {"", "null", "http://evil.example", "tessaro://app.evil", "http://127.0.0.1:5174"}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(header(policy.preflight_headers(origin), "Access-Control-Allow-Origin"), "");
    }
}

TEST(CorsPolicy, PreflightNamesTheClientAndKioskHeaders) {
    const CorsPolicy policy({});
    const std::string allowed =
        header(policy.preflight_headers("tessaro://app"), "Access-Control-Allow-Headers");
    for (const char* h :
         {"apikey", "authorization", "content-type", "prefer", "accept", "accept-profile",
          "content-profile", "x-client-info", "x-retry-count", "x-checkin-id", "x-checkin-pin"}) {
        EXPECT_NE(allowed.find(h), std::string::npos) << h;
    }
    EXPECT_NE(header(policy.preflight_headers("tessaro://app"), "Access-Control-Allow-Methods")
                  .find("PATCH"),
              std::string::npos);
}

TEST(IsAllowedRedirect, StaysWithinAllowedOrigins) {
    const CorsPolicy policy({"http://127.0.0.1:5173"});
    const std::pair<std::string, bool> cases[] = {
        {"tessaro://app", true},
        {"tessaro://app/login", true},
        {"http://127.0.0.1:5173/settings?x=1", true},
        {"", false},
        {"/login", false},
        {"http://evil.example/", false},
        {"http://127.0.0.1:5173@evil.example/", false},
        {"http://127.0.0.1:5173.evil.example/", false},
        {"http://127.0.0.1:5173?next=//evil", false},
        {"tessaro://app/\r\nSet-Cookie: x=1", false},
        {"tessaro://app/a b", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(is_allowed_redirect(policy, url), allowed);
    }
}

}  // namespace
}  // namespace tessaro::gateway
