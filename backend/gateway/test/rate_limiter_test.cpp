#include "rate_limiter.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, BlocksAfterTheLimitUntilTheWindowPasses) {
    RateLimiter limiter(3, 60s);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.exceeded("a|1.2.3.4", t0));
        limiter.record("a|1.2.3.4", t0 + std::chrono::seconds(i));
    }
    EXPECT_TRUE(limiter.exceeded("a|1.2.3.4", t0 + 10s));
    EXPECT_FALSE(limiter.exceeded("b|1.2.3.4", t0 + 10s)) << "other address";
    EXPECT_FALSE(limiter.exceeded("a|5.6.7.8", t0 + 10s)) << "other client";
    EXPECT_FALSE(limiter.exceeded("a|1.2.3.4", t0 + 61s)) << "oldest failure left the window";
    limiter.clear("a|1.2.3.4");
    EXPECT_FALSE(limiter.exceeded("a|1.2.3.4", t0 + 11s));
}

}  // namespace
}  // namespace tessaro::gateway
