#include "door_keys.h"

#include <gtest/gtest.h>

#include <map>

namespace tessaro::gateway {
namespace {

using namespace std::chrono_literals;

struct FakeDatabase {
    std::map<std::string, std::optional<bool>> answers;
    int lookups = 0;
    DoorKeys::Lookup lookup() {
        return [this](const std::string& key) {
            ++lookups;
            const auto it = answers.find(key);
            return it == answers.end() ? std::optional<bool>(false) : it->second;
        };
    }
};

TEST(DoorKeys, OnlyKeysTheDatabaseKnowsAreDoors) {
    FakeDatabase db;
    db.answers["door-1"] = true;
    db.answers["unreachable"] = std::nullopt;
    DoorKeys keys(db.lookup(), 2000ms);
    const auto t0 = DoorKeys::Clock::now();
    struct Case {
        std::string key;
        bool known;
    };
    const Case cases[] = {
        {"door-1", true},
        {"made-up", false},
        {"unreachable", false},
        {"", false},
        {std::string(DoorKeys::kMaxKeyBytes + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.substr(0, 20));
        EXPECT_EQ(keys.known(c.key, t0), c.known);
    }
    EXPECT_EQ(db.lookups, 3) << "empty and oversized keys are never looked up";
}

TEST(DoorKeys, AnswersAreKeptBrieflyButNotWhenTheDatabaseWasSilent) {
    FakeDatabase db;
    db.answers["door-1"] = true;
    db.answers["unreachable"] = std::nullopt;
    DoorKeys keys(db.lookup(), 2000ms);
    const auto t0 = DoorKeys::Clock::now();
    keys.known("door-1", t0);
    keys.known("made-up", t0);
    keys.known("unreachable", t0);
    EXPECT_EQ(db.lookups, 3);

    // The meeting ends: its key is still trusted until the kept answer runs out.
    db.answers["door-1"] = false;
    EXPECT_TRUE(keys.known("door-1", t0 + 1999ms));
    EXPECT_FALSE(keys.known("made-up", t0 + 1999ms));
    EXPECT_FALSE(keys.known("unreachable", t0 + 1ms));
    EXPECT_EQ(db.lookups, 4) << "only the silent answer is asked again";

    EXPECT_FALSE(keys.known("door-1", t0 + 2000ms));
    EXPECT_EQ(db.lookups, 5);
}

TEST(DoorKeys, AFloodOfInventedKeysStaysWithinTheCapacity) {
    FakeDatabase db;
    db.answers["door-1"] = true;
    DoorKeys keys(db.lookup(), 60000ms, 8);
    const auto t0 = DoorKeys::Clock::now();
    EXPECT_TRUE(keys.known("door-1", t0));
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(keys.known("made-up-" + std::to_string(i), t0));
    // The store was emptied on the way; the door's key is simply asked for again.
    const int before = db.lookups;
    EXPECT_TRUE(keys.known("door-1", t0));
    EXPECT_LE(db.lookups, before + 1);
}

}  // namespace
}  // namespace tessaro::gateway
