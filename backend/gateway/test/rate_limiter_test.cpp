/*
 * Drives the limiter with time points passed in by the caller, so the ends of windows are reached
 * without sleeping. Two ways of counting are covered: exceeded asks and record counts as separate
 * steps, while reserve does both at once and release undoes it. The last test uses real threads to
 * show why the joined step matters.
 */
#include "rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
    // At t0 + 11 s all three failures are younger than 60 s, so the key is free because it was
    // cleared, not because time passed.
    limiter.clear("a|1.2.3.4");
    EXPECT_FALSE(limiter.exceeded("a|1.2.3.4", t0 + 11s));
}

TEST(RateLimiter, ReservesAttemptsAtomicallyAndTakesThemBack) {
    RateLimiter limiter(3, 60s);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    const auto at = [&](int i) { return t0 + std::chrono::seconds(i); };
    EXPECT_TRUE(limiter.reserve("anna@verein.de", at(0)));
    EXPECT_TRUE(limiter.reserve("anna@verein.de", at(1)));
    EXPECT_TRUE(limiter.reserve("anna@verein.de", at(2)));
    EXPECT_FALSE(limiter.reserve("anna@verein.de", at(3))) << "the fourth attempt waits";
    EXPECT_TRUE(limiter.exceeded("anna@verein.de", at(3)));
    EXPECT_TRUE(limiter.reserve("bernd@verein.de", at(3))) << "another address";

    // The time point picks which attempt is taken back; 0 s and 2 s stay counted, which leaves one
    // place for 4 s.
    limiter.release("anna@verein.de", at(1));  // that attempt succeeded
    EXPECT_TRUE(limiter.reserve("anna@verein.de", at(4)));
    EXPECT_FALSE(limiter.reserve("anna@verein.de", at(4)));
    limiter.release("anna@verein.de", at(99));  // never reserved: changes nothing
    EXPECT_FALSE(limiter.reserve("anna@verein.de", at(5)));
    // Refused attempts must not count: at 61 s only those of 2 s and 4 s remain, so a third fits.
    EXPECT_TRUE(limiter.reserve("anna@verein.de", at(61))) << "oldest attempt left the window";
}

TEST(RateLimiter, TellsHowLongUntilTheNextAttempt) {
    RateLimiter limiter(3, 300s);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    EXPECT_EQ(limiter.wait("anna@verein.de", t0), 0s) << "nothing counted yet";
    limiter.record("anna@verein.de", t0);
    limiter.record("anna@verein.de", t0 + 10s);
    EXPECT_EQ(limiter.wait("anna@verein.de", t0 + 20s), 0s) << "below the limit";
    limiter.record("anna@verein.de", t0 + 20s);
    // The rest is rounded up: at t0 + 21.5 s, 278.5 s remain and 279 s are told, so waiting that
    // long is enough.
    const std::pair<RateLimiter::Clock::time_point, std::chrono::seconds> cases[] = {
        {t0 + 20s, 280s},  // the oldest failure leaves the window at t0 + 300 s
        {t0 + 299s, 1s},
        {t0 + 299s + 1ms, 1s},  // a part of a second counts as a whole one
        {t0 + 21s + 500ms, 279s},
        {t0 + 300s, 0s},  // the oldest left: one more attempt may be made
    };
    for (const auto& [now, expected] : cases) {
        SCOPED_TRACE((now - t0).count());
        EXPECT_EQ(limiter.wait("anna@verein.de", now), expected);
    }
    EXPECT_EQ(limiter.wait("bernd@verein.de", t0 + 20s), 0s) << "another address";
}

TEST(RateLimiter, ParallelReservationsNeverExceedTheLimit) {
    RateLimiter limiter(3, 60s);
    // One instant for all threads, so no reservation can expire during the test.
    const auto now = RateLimiter::Clock::now();
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([&] {
            // Were checking and counting separate steps, two threads could both see two attempts
            // and both go on.
            if (limiter.reserve("anna@verein.de", now)) ++granted;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(granted.load(), 3);
}

}  // namespace
}  // namespace tessaro::gateway
