#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace tessaro::gateway {

// Counts events per key within a sliding window; used for failed sign-ins (key: the
// address), password checks, sign-ups and outgoing messages.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(int max_events, std::chrono::seconds window);

    bool exceeded(const std::string& key, Clock::time_point now);
    void record(const std::string& key, Clock::time_point now);
    void clear(const std::string& key);
    // Counts an attempt before it is made, so parallel attempts cannot all pass the
    // check; false (and nothing counted) when the limit is reached.
    bool reserve(const std::string& key, Clock::time_point now);
    // Takes back one attempt reserved at `at` that did not count after all.
    void release(const std::string& key, Clock::time_point at);
    // How long until `key` may make another attempt, in whole seconds rounded up; zero
    // while it may try now.
    std::chrono::seconds wait(const std::string& key, Clock::time_point now);

private:
    void prune(std::deque<Clock::time_point>& events, Clock::time_point now) const;
    void add(const std::string& key, Clock::time_point now);

    int max_events_;
    std::chrono::seconds window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> events_;
};

}  // namespace tessaro::gateway
