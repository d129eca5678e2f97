#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tessaro::gateway {

// Which door keys the database knows, so that only a door it opened gets a door's share of
// the pool and its lanes; a key anyone could invent would otherwise be a fresh share per
// request. Answers are kept briefly, the known and the unknown alike, so a door's requests
// and a repeated made-up key cost one lookup each.
class DoorKeys {
public:
    using Clock = std::chrono::steady_clock;
    // True when the key opens a running meeting; nothing when the database did not answer.
    using Lookup = std::function<std::optional<bool>(const std::string& key)>;

    // The database ignores longer keys, so they are never looked up.
    static constexpr std::size_t kMaxKeyBytes = 128;

    DoorKeys(Lookup lookup, std::chrono::milliseconds keep, std::size_t capacity = 10000);
    bool known(const std::string& key, Clock::time_point now);
    bool known(const std::string& key) { return known(key, Clock::now()); }

private:
    struct Entry {
        bool known;
        Clock::time_point until;
    };
    Lookup lookup_;
    std::chrono::milliseconds keep_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tessaro::gateway
