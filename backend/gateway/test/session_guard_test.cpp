#include "session_guard.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaro::gateway {
namespace {

using namespace std::chrono_literals;
using State = SessionGuard::State;

const std::string kLive = "0b6c3f7e-8a1d-4c2e-9f00-1a2b3c4d5e6f";
const std::string kGone = "9f0e1d2c-3b4a-4958-8776-655443322110";
const std::string kUser = "11111111-2222-4333-8444-555555555555";

// Sessions in a set the test changes; every lookup is counted by name.
struct FakeSessions {
    std::set<std::string> live{kLive};
    std::vector<std::string> looked_up;
    bool unavailable = false;
    SessionGuard::Lookup lookup() {
        return [this](const std::string& id, const std::string& user) {
            EXPECT_EQ(user, kUser);
            looked_up.push_back(id);
            if (unavailable) return State::Unavailable;
            return live.count(id) ? State::Live : State::Ended;
        };
    }
};

TEST(SessionGuard, KeepsAnswersOnlyForItsWindow) {
    FakeSessions db;
    SessionGuard guard(db.lookup(), 2000ms);
    const auto t0 = SessionGuard::Clock::time_point{} + 1000s;
    EXPECT_EQ(guard.check(kLive, kUser, t0), State::Live);
    db.live.clear();  // ended by another gateway on the same database
    EXPECT_EQ(guard.check(kLive, kUser, t0 + 1999ms), State::Live) << "within the window";
    EXPECT_EQ(guard.check(kLive, kUser, t0 + 2000ms), State::Ended) << "looked up again";
    EXPECT_EQ(db.looked_up.size(), 2u);
}

TEST(SessionGuard, ASignOutHereEndsTrustAtOnce) {
    FakeSessions db;
    SessionGuard guard(db.lookup(), 2000ms);
    const auto t0 = SessionGuard::Clock::time_point{} + 1000s;
    EXPECT_EQ(guard.check(kLive, kUser, t0), State::Live);
    db.live.clear();
    guard.forget_all();
    EXPECT_EQ(guard.check(kLive, kUser, t0 + 1ms), State::Ended);
}

TEST(SessionGuard, WithoutAWindowEveryRequestLooksUp) {
    FakeSessions db;
    SessionGuard guard(db.lookup(), 0ms);
    const auto t0 = SessionGuard::Clock::time_point{} + 1000s;
    EXPECT_EQ(guard.check(kLive, kUser, t0), State::Live);
    EXPECT_EQ(guard.check(kLive, kUser, t0), State::Live);
    EXPECT_EQ(guard.check(kGone, kUser, t0), State::Ended);
    EXPECT_EQ(db.looked_up.size(), 3u);
}

TEST(SessionGuard, MalformedIdsNeverReachTheDatabaseAndFailuresAreNotKept) {
    FakeSessions db;
    SessionGuard guard(db.lookup(), 2000ms);
    const auto t0 = SessionGuard::Clock::time_point{} + 1000s;
    for (const std::string& id : std::vector<std::string>{"", "s-1", "x' OR '1'='1", kLive + "0"})
        EXPECT_EQ(guard.check(id, kUser, t0), State::Ended) << id;
    EXPECT_EQ(guard.check(kLive, "nobody", t0), State::Ended);
    EXPECT_TRUE(db.looked_up.empty());

    db.unavailable = true;
    EXPECT_EQ(guard.check(kLive, kUser, t0), State::Unavailable);
    db.unavailable = false;
    EXPECT_EQ(guard.check(kLive, kUser, t0), State::Live) << "an outage is not remembered";
}

TEST(SessionGuard, StaysWithinItsCapacity) {
    FakeSessions db;
    SessionGuard guard(db.lookup(), 60000ms, 4);
    const auto t0 = SessionGuard::Clock::time_point{} + 1000s;
    for (int i = 0; i < 10; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        guard.check(id, kUser, t0);
    }
    db.looked_up.clear();
    // Entries were dropped to stay within four, so an early one is looked up again.
    guard.check("00000000-0000-4000-8000-000000000000", kUser, t0);
    EXPECT_EQ(db.looked_up.size(), 1u);
}

}  // namespace
}  // namespace tessaro::gateway
