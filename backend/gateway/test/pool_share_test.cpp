#include "pool_share.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaro::gateway {
namespace {

TEST(ShareTicket, KeysBySubjectThenKnownDoorThenAddress) {
    struct Case {
        CallerFacts facts;
        std::string key;
        Lane lane;
    };
    const Case cases[] = {
        {{true, "u1", "", false, "10.0.0.1", false}, "user:u1", Lane::General},
        {{true, "u1", "", false, "10.0.0.1", true}, "user:u1", Lane::Short},
        // A signed-in user's door header names no door: the share stays the user's.
        {{true, "u1", "door-key", true, "10.0.0.1", false}, "user:u1", Lane::General},
        {{false, "", "door-key", true, "10.0.0.1", false}, "door:door-key", Lane::Short},
        // A key the database does not know is no door: the caller's address decides.
        {{false, "", "made-up", false, "10.0.0.1", false}, "addr:10.0.0.1", Lane::General},
        {{false, "", "made-up", false, "10.0.0.1", true}, "addr:10.0.0.1", Lane::Short},
        {{false, "", "", false, "10.0.0.1", false}, "addr:10.0.0.1", Lane::General},
        {{false, "", "", false, "10.0.0.1", true}, "addr:10.0.0.1", Lane::Short},
        {{true, "", "", false, "10.0.0.2", false}, "addr:10.0.0.2", Lane::General},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const ShareTicket t = share_ticket(c.facts);
        EXPECT_EQ(t.key, c.key);
        EXPECT_EQ(t.lane, c.lane);
    }
}

TEST(PoolShares, DefaultsToHalfThePoolAndKeepsOneForOrdinaryRequests) {
    struct Case {
        ShareLimits limits;
        size_t per_key;
        size_t general;
    };
    const Case cases[] = {
        {{8, 0, 2}, 4, 6}, {{8, 3, 2}, 3, 6}, {{8, 20, 0}, 8, 8},
        {{1, 0, 2}, 1, 1}, {{2, 0, 5}, 1, 1}, {{5, 0, 1}, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limits.pool_size);
        const PoolShares shares(c.limits);
        EXPECT_EQ(shares.per_key(), c.per_key);
        EXPECT_EQ(shares.general_capacity(), c.general);
    }
}

struct Step {
    enum { Take, Give } op;
    ShareTicket ticket;
    Admission expected = Admission::Granted;
};

void run(const ShareLimits& limits, const std::vector<Step>& steps) {
    PoolShares shares(limits);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const auto& s = steps[i];
        if (s.op == Step::Take)
            EXPECT_EQ(shares.try_take(s.ticket), s.expected);
        else
            shares.give_back(s.ticket);
    }
}

const ShareTicket heavy{"user:heavy", Lane::General};
const ShareTicket other{"user:other", Lane::General};
const ShareTicket door{"door:k", Lane::Short};
const ShareTicket heavy_rpc{"user:heavy", Lane::Short};
const ShareTicket own{"", Lane::Short};

TEST(PoolShares, OneCallerFillsOnlyItsShareAndTheDoorStillGetsIn) {
    // Pool of 4: two per caller, two kept for short statements.
    run({4, 0, 2}, {
                       {Step::Take, heavy},
                       {Step::Take, heavy},
                       {Step::Take, heavy, Admission::OverShare},
                       {Step::Take, heavy_rpc, Admission::OverShare},
                       {Step::Take, other, Admission::PoolBusy},
                       {Step::Take, door},
                       {Step::Take, door},
                       {Step::Take, door, Admission::OverShare},
                       {Step::Take, own, Admission::PoolBusy},
                       {Step::Give, heavy},
                       {Step::Take, heavy, Admission::PoolBusy},
                       {Step::Take, heavy_rpc},
                   });
}

TEST(PoolShares, ReservedConnectionsServeOnlyTheShortLane) {
    run({8, 0, 2}, {
                       {Step::Take, heavy},
                       {Step::Take, heavy},
                       {Step::Take, heavy},
                       {Step::Take, heavy},
                       {Step::Take, other},
                       {Step::Take, other},
                       {Step::Take, {"addr:x", Lane::General}, Admission::PoolBusy},
                       {Step::Take, door},
                       {Step::Take, own},
                       {Step::Take, own, Admission::PoolBusy},
                       {Step::Give, other},
                       {Step::Take, {"addr:x", Lane::General}, Admission::PoolBusy},
                       {Step::Give, own},
                       {Step::Give, door},
                       {Step::Take, {"addr:x", Lane::General}},
                   });
}

TEST(PoolShares, GivingBackFreesTheCallersPlace) {
    PoolShares shares({4, 1, 0});
    EXPECT_EQ(shares.try_take(heavy), Admission::Granted);
    EXPECT_EQ(shares.held_by("user:heavy"), 1u);
    EXPECT_EQ(shares.try_take(heavy), Admission::OverShare);
    shares.give_back(heavy);
    EXPECT_EQ(shares.held_by("user:heavy"), 0u);
    EXPECT_EQ(shares.in_use(), 0u);
    EXPECT_EQ(shares.try_take(heavy), Admission::Granted);
}

TEST(ShareQueue, AFreedPlaceGoesToTheLongestWaitingCallerItCanServe) {
    // Pool of 4, two per caller, one kept for short statements.
    PoolShares shares({4, 2, 1});
    ShareQueue queue;
    ASSERT_EQ(shares.try_take(heavy), Admission::Granted);
    ASSERT_EQ(shares.try_take(other), Admission::Granted);
    ASSERT_EQ(shares.try_take(door), Admission::Granted);
    ASSERT_EQ(shares.try_take(door), Admission::Granted);

    const auto first_door = queue.join(door);
    const auto heavy_waits = queue.join(heavy);
    const auto second_door = queue.join(door);
    EXPECT_EQ(queue.try_take(shares, first_door), Admission::OverShare);
    EXPECT_EQ(queue.try_take(shares, heavy_waits), Admission::PoolBusy);

    // One of the door's own places comes back: the door's first waiter gets it, not the
    // door's later request, and the heavy caller ahead of it cannot use it (pool full for
    // ordinary reads), so it does not hold the door up.
    shares.give_back(door);
    EXPECT_EQ(queue.try_take(shares, second_door), Admission::Waiting);
    EXPECT_EQ(queue.try_take(shares, heavy_waits), Admission::PoolBusy);
    EXPECT_EQ(queue.try_take(shares, first_door), Admission::Granted);
    queue.leave(first_door);
    EXPECT_EQ(queue.try_take(shares, second_door), Admission::OverShare);

    // An ordinary place and one of the door's come back. The door taking one now would fill
    // the ordinary lane the heavy caller waits for, so the door gives way; once the heavy
    // caller has its place, the short lane's reserve still has room for the door.
    shares.give_back(other);
    shares.give_back(door);
    EXPECT_EQ(queue.try_take(shares, second_door), Admission::Waiting);
    EXPECT_EQ(queue.try_take(shares, heavy_waits), Admission::Granted);
    queue.leave(heavy_waits);
    EXPECT_EQ(queue.try_take(shares, second_door), Admission::Granted);
    queue.leave(second_door);
    EXPECT_TRUE(queue.empty());
}

TEST(ShareQueue, ALaterCallerGoesAlongWhenThoseAheadStillFit) {
    // Pool of 4, one each for heavy and door callers, none reserved.
    PoolShares shares({4, 1, 0});
    ShareQueue queue;
    ASSERT_EQ(shares.try_take(heavy), Admission::Granted);
    ASSERT_EQ(shares.try_take(door), Admission::Granted);
    ASSERT_EQ(shares.try_take(other), Admission::Granted);
    ASSERT_EQ(shares.try_take({"user:fourth", Lane::General}), Admission::Granted);
    const auto heavy_again = queue.join(heavy);
    const auto fifth = queue.join({"user:fifth", Lane::General});
    // Two places free: the heavy caller is over its share, so nobody ahead of the fifth
    // caller can use one; after the fourth gives back, both take a place side by side.
    shares.give_back(other);
    EXPECT_EQ(queue.try_take(shares, fifth), Admission::Granted);
    queue.leave(fifth);
    shares.give_back(heavy);
    shares.give_back({"user:fourth", Lane::General});
    const auto sixth = queue.join({"user:sixth", Lane::General});
    EXPECT_EQ(queue.try_take(shares, sixth), Admission::Granted);
    EXPECT_EQ(queue.try_take(shares, heavy_again), Admission::Granted);
}

TEST(ShareQueue, OnlyTheCallerAFreedPlaceIsForIsNamedToBeWoken) {
    // Pool of 3, one per caller, none reserved; the heavy caller waits twice for its share.
    PoolShares shares({3, 1, 0});
    ShareQueue queue;
    ASSERT_EQ(shares.try_take(heavy), Admission::Granted);
    ASSERT_EQ(shares.try_take(door), Admission::Granted);
    ASSERT_EQ(shares.try_take(other), Admission::Granted);
    const auto heavy_first = queue.join(heavy);
    const auto heavy_second = queue.join(heavy);
    const auto door_again = queue.join(door);
    EXPECT_EQ(queue.next(shares), std::nullopt) << "nobody can use a full pool";

    // The door's place comes back: not the heavy caller's to take, so only the door is named.
    shares.give_back(door);
    EXPECT_EQ(queue.next(shares), door_again);
    EXPECT_EQ(queue.try_take(shares, door_again), Admission::Granted);
    queue.leave(door_again);

    // The heavy caller's own place comes back: its first waiter, then nobody (its second
    // waits for that one's place to come back).
    shares.give_back(heavy);
    EXPECT_EQ(queue.next(shares), heavy_first);
    EXPECT_EQ(queue.try_take(shares, heavy_first), Admission::Granted);
    queue.leave(heavy_first);
    EXPECT_EQ(queue.next(shares), std::nullopt);
    shares.give_back(heavy);
    EXPECT_EQ(queue.next(shares), heavy_second);
}

TEST(ShareQueue, ACallerThatGivesUpNoLongerHoldsUpThoseBehind) {
    PoolShares shares({2, 1, 0});
    ShareQueue queue;
    ASSERT_EQ(shares.try_take(heavy), Admission::Granted);
    ASSERT_EQ(shares.try_take(other), Admission::Granted);
    const auto first = queue.join({"user:third", Lane::General});
    const auto second = queue.join({"user:fourth", Lane::General});
    shares.give_back(heavy);
    EXPECT_EQ(queue.try_take(shares, second), Admission::Waiting);
    queue.leave(first);
    EXPECT_EQ(queue.try_take(shares, second), Admission::Granted);
}

}  // namespace
}  // namespace tessaro::gateway
