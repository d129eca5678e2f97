#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace tessaro::gateway {

// Counts events per key within a sliding window; used for failed sign-ins
// (key: address and client) and for outgoing messages (one global key).
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(int max_events, std::chrono::seconds window);

    bool exceeded(const std::string& key, Clock::time_point now);
    void record(const std::string& key, Clock::time_point now);
    void clear(const std::string& key);

private:
    void prune(std::deque<Clock::time_point>& events, Clock::time_point now) const;

    int max_events_;
    std::chrono::seconds window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> events_;
};

}  // namespace tessaro::gateway
