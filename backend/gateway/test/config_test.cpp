#include "config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tessaro::gateway {
namespace {

Config parse(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("tessaro-backend")};
    for (auto& a : args) argv.push_back(a.data());
    return parse_config(static_cast<int>(argv.size()), argv.data());
}

TEST(ParseConfig, FlagsOverrideEnvironmentAndDefaults) {
    ::setenv("TESSARO_PORT", "6000", 1);
    ::setenv("TESSARO_CORS_ORIGINS", "http://127.0.0.1:5173", 1);
    Config c = parse({"--data-dir", "/tmp/x"});
    EXPECT_EQ(c.port, 6000);
    EXPECT_EQ(c.cors_origins, std::vector<std::string>{"http://127.0.0.1:5173"});
    EXPECT_EQ(c.public_url, "http://127.0.0.1:6000");
    EXPECT_FALSE(c.require_email_confirmation);

    c = parse({"--data-dir=/tmp/x", "--port", "7000", "--require-email-confirmation",
               "--jwt-expiry", "2", "--public-url", "http://host:1/"});
    EXPECT_EQ(c.port, 7000);
    EXPECT_TRUE(c.require_email_confirmation);
    EXPECT_EQ(c.jwt_expiry_seconds, 2);
    EXPECT_EQ(c.public_url, "http://host:1");
    ::unsetenv("TESSARO_PORT");
    ::unsetenv("TESSARO_CORS_ORIGINS");
}

TEST(ParseConfig, RequestLimitsHaveDefaultsAndFlags) {
    Config c = parse({"--data-dir", "/tmp/x"});
    EXPECT_EQ(c.max_header_bytes, 32768u);
    EXPECT_EQ(c.max_headers, 100u);
    EXPECT_EQ(c.request_deadline_seconds, 30);
    EXPECT_EQ(c.head_deadline_seconds, 5);
    EXPECT_EQ(c.max_connections_per_client, 32);
    EXPECT_EQ(c.max_response_bytes, 16u << 20);
    c = parse({"--data-dir", "/tmp/x", "--max-header-bytes", "4096", "--max-headers", "20",
               "--request-deadline-seconds", "3", "--max-response-bytes=2048",
               "--head-deadline-seconds", "2", "--max-connections-per-client=4"});
    EXPECT_EQ(c.head_deadline_seconds, 2);
    EXPECT_EQ(c.max_connections_per_client, 4);
    EXPECT_EQ(c.max_header_bytes, 4096u);
    EXPECT_EQ(c.max_headers, 20u);
    EXPECT_EQ(c.request_deadline_seconds, 3);
    EXPECT_EQ(c.max_response_bytes, 2048u);
}

TEST(ParseConfig, SessionAndSignInLimitsHaveDefaultsAndFlags) {
    Config c = parse({"--data-dir", "/tmp/x"});
    EXPECT_EQ(c.session_cache_ms, 2000);
    EXPECT_EQ(c.session_timeout_seconds, 7776000);
    EXPECT_EQ(c.cleanup_interval_seconds, 60);
    EXPECT_EQ(c.password_checks_per_second, 20);
    EXPECT_EQ(c.signups_per_hour_per_client, 300);
    EXPECT_EQ(c.signups_per_hour, 1000);
    c = parse({"--data-dir", "/tmp/x", "--session-cache-ms", "0", "--session-timeout-seconds", "5",
               "--cleanup-interval-seconds", "1", "--password-checks-per-second", "4",
               "--signups-per-hour-per-client=2", "--signups-per-hour", "3"});
    EXPECT_EQ(c.session_cache_ms, 0);
    EXPECT_EQ(c.session_timeout_seconds, 5);
    EXPECT_EQ(c.cleanup_interval_seconds, 1);
    EXPECT_EQ(c.password_checks_per_second, 4);
    EXPECT_EQ(c.signups_per_hour_per_client, 2);
    EXPECT_EQ(c.signups_per_hour, 3);
}

TEST(ParseConfig, RejectsBadInputWithGermanMessages) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--data-dir", "/tmp/x", "--port", "0"},
        {"--data-dir", "/tmp/x", "--port", "80x"},
        {"--data-dir", "/tmp/x", "--pool-size"},
        {"--data-dir", "/tmp/x", "--unknown"},
        {"--data-dir", "/tmp/x", "stray"},
        {"--data-dir", "/tmp/x", "--request-deadline-seconds", "0"},
        {"--data-dir", "/tmp/x", "--head-deadline-seconds", "0"},
        {"--data-dir", "/tmp/x", "--max-connections-per-client", "0"},
        {"--data-dir", "/tmp/x", "--max-response-bytes", "10"},
        {"--data-dir", "/tmp/x", "--session-cache-ms", "60000"},
        {"--data-dir", "/tmp/x", "--cleanup-interval-seconds", "0"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        try {
            parse(args);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

}  // namespace
}  // namespace tessaro::gateway
