#include "api_error.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

TEST(HttpStatusForSqlstate, FollowsTheHostedEngine) {
    struct Case {
        const char* sqlstate;
        bool authenticated;
        int status;
    };
    const Case cases[] = {
        {"23505", true, 409}, {"23503", true, 409},  {"23502", true, 400}, {"23514", true, 400},
        {"42501", true, 403}, {"42501", false, 401}, {"42703", true, 400}, {"42P01", true, 404},
        {"42883", true, 404}, {"P0001", true, 400},  {"22P02", true, 400}, {"08006", true, 503},
        {"53300", true, 503}, {"57P01", true, 503},  {"57014", true, 504}, {"XX000", true, 500},
        {"25006", true, 405}, {"40001", true, 500},  {"", true, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sqlstate);
        EXPECT_EQ(http_status_for_sqlstate(c.sqlstate, c.authenticated), c.status);
    }
}

TEST(ApiError, SerialisesAllFourFieldsWithNulls) {
    const auto j = errors::singular_mismatch(2).to_json();
    EXPECT_EQ(j["code"], "PGRST116");
    EXPECT_EQ(j["details"], "The result contains 2 rows");
    EXPECT_TRUE(j["hint"].is_null());
    EXPECT_EQ(j["message"], "Cannot coerce the result to a single JSON object");
}

TEST(ApiError, RequestLimitsAnswerWithTheirStatus) {
    struct Case {
        ApiError error;
        int status;
        std::string code;
    };
    const Case cases[] = {
        {errors::body_too_deep(64), 400, "PGRST102"},
        {errors::payload_too_large(), 413, "PGRST413"},
        {errors::request_timeout(), 408, "PGRST408"},
        {errors::headers_too_large(), 431, "PGRST431"},
        {errors::uri_too_long(), 414, "PGRST414"},
        {errors::response_too_large(1024), 500, "PGRST500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.error.status, c.status);
        const auto j = c.error.to_json();
        EXPECT_EQ(j["code"], c.code);
        EXPECT_EQ(j.size(), 4u);
        EXPECT_FALSE(j["message"].get<std::string>().empty());
    }
    EXPECT_EQ(errors::response_too_large(1024).details, "The answer would exceed 1024 bytes");
}

}  // namespace
}  // namespace tessaro::gateway
