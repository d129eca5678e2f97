/*
 * Keeps a queue of event times per key and compares its length with the limit once times older
 * than the window are dropped. The public operations take the mutex themselves; prune and add
 * expect it to be held already, because one thread cannot lock a std::mutex twice. Times are
 * appended as callers pass them, so callers must supply them in rising order.
 */
#include "rate_limiter.h"

namespace tessaro::gateway {

RateLimiter::RateLimiter(int max_events, std::chrono::seconds window)
    : max_events_(max_events), window_(window) {}

// Stops at the first time still inside the window, which is why the queue must run from oldest to
// newest. An event exactly window_ old no longer counts.
void RateLimiter::prune(std::deque<Clock::time_point>& events, Clock::time_point now) const {
    while (!events.empty() && now - events.front() >= window_) events.pop_front();
}

bool RateLimiter::exceeded(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(key);
    if (it == events_.end()) return false;
    prune(it->second, now);
    if (it->second.empty()) {
        events_.erase(it);
        return false;
    }
    return static_cast<int>(it->second.size()) >= max_events_;
}

void RateLimiter::record(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    add(key, now);
}

bool RateLimiter::reserve(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(key);
    if (it != events_.end()) {
        prune(it->second, now);
        if (static_cast<int>(it->second.size()) >= max_events_) return false;
    }
    add(key, now);
    return true;
}

void RateLimiter::release(const std::string& key, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(key);
    if (it == events_.end()) return;
    auto& events = it->second;
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        // base() of a reverse iterator points one element past it, so the step forward is needed
        // to erase this very element.
        if (*e == at) {
            events.erase(std::next(e).base());
            break;
        }
    }
    if (events.empty()) events_.erase(it);
}

std::chrono::seconds RateLimiter::wait(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(key);
    if (it == events_.end()) return std::chrono::seconds(0);
    auto& events = it->second;
    prune(events, now);
    // record() does not check the limit, so count can exceed it. With a limit of 3 and 5 events,
    // index 2 is used: once that third-oldest event expires, two remain.
    const auto count = static_cast<int>(events.size());
    if (count < max_events_) return std::chrono::seconds(0);
    // A place frees when the event that brought the count up to the limit leaves the window.
    const auto frees_at = events[static_cast<size_t>(count - max_events_)] + window_;
    return std::chrono::ceil<std::chrono::seconds>(frees_at - now);
}

void RateLimiter::add(const std::string& key, Clock::time_point now) {
    auto& events = events_[key];
    prune(events, now);
    events.push_back(now);
    // Keeps memory bounded when many keys come and go.
    if (events_.size() > 100000) {
        for (auto it = events_.begin(); it != events_.end();) {
            prune(it->second, now);
            it = it->second.empty() ? events_.erase(it) : std::next(it);
        }
    }
}

void RateLimiter::clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    events_.erase(key);
}

}  // namespace tessaro::gateway
