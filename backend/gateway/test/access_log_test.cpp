#include "access_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessaro::gateway {
namespace {

// What the log wrote before it was put together by hand: the same entry as a JSON document.
std::string as_document(const AccessLogEntry& e) {
    const nlohmann::json line = {{"ts", iso_time(e.at)},
                                 {"method", std::string(e.method)},
                                 {"path", std::string(e.path)},
                                 {"status", e.status},
                                 {"role", std::string(e.role)},
                                 {"client", std::string(e.client)},
                                 {"bytes", e.bytes}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

TEST(AccessLogLine, ReadsAsTheJsonDocumentDid) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797567600042));
    struct Case {
        std::string name;
        AccessLogEntry entry;
    };
    const Case cases[] = {
        {"plain", {at, "GET", "/rest/v1/members", 200, "authenticated", "127.0.0.1", 2048}},
        {"empty role and body", {at, "OPTIONS", "/auth/v1/health", 204, "", "::1", 0}},
        {"quote and backslash", {at, "GET", "/rest/v1/a\"b\\c", 404, "anon", "127.0.0.7", 12}},
        {"control characters", {at, "GET", "/x\ty\n\x01", 400, "anon", "127.0.0.1", 1}},
        {"umlaut", {at, "GET", "/rest/v1/m\xc3\xbc", 200, "anon", "127.0.0.1", 1}},
        {"invalid UTF-8", {at, "GET", "/rest/v1/\xff\xfe", 400, "anon", "127.0.0.1", 1}},
        {"DEL", {at, "GET", "/\x7f", 400, "anon", "127.0.0.1", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = access_log_line(c.entry);
        EXPECT_EQ(line, as_document(c.entry));
        EXPECT_TRUE(nlohmann::json::accept(line));
    }
}

TEST(AccessLogLine, TimeHasMillisecondsAndFollowsTheClock) {
    using std::chrono::milliseconds;
    const auto base = std::chrono::system_clock::time_point(milliseconds(1797567600042));
    EXPECT_EQ(iso_time(base), "2026-12-18T04:20:00.042Z");
    EXPECT_EQ(iso_time(base + milliseconds(958)), "2026-12-18T04:20:01.000Z");
    EXPECT_EQ(iso_time(base),
              "2026-12-18T04:20:00.042Z");  // back again: not stuck on the second kept
    EXPECT_EQ(iso_time(base + std::chrono::hours(24 * 14)), "2027-01-01T04:20:00.042Z");
}

}  // namespace
}  // namespace tessaro::gateway
