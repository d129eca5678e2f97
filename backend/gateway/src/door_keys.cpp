/*
 * Remembers for a short time whether a door key is known, asking the supplied lookup only when no
 * unexpired entry exists.
 */
#include "door_keys.h"

namespace tessaro::gateway {

DoorKeys::DoorKeys(Lookup lookup, std::chrono::milliseconds keep, std::size_t capacity)
    : lookup_(std::move(lookup)), keep_(keep), capacity_(capacity) {}

bool DoorKeys::known(const std::string& key, Clock::time_point now) {
    if (key.empty() || key.size() > kMaxKeyBytes) return false;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end() && it->second.until > now) return it->second.known;
    }
    // The lock is not held here, so a slow lookup does not block other keys. Two threads may ask
    // for the same key at once; the later answer is kept.
    const std::optional<bool> answer = lookup_(key);
    // Without an answer the caller counts as anonymous; the next request asks again.
    if (!answer) return false;
    if (keep_.count() == 0) return *answer;
    std::lock_guard lock(mutex_);
    // Expired entries go first; if all are still current, the whole cache is emptied, which costs
    // only repeated lookups and keeps memory bounded.
    if (entries_.size() >= capacity_) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.until <= now ? entries_.erase(it) : std::next(it);
        if (entries_.size() >= capacity_) entries_.clear();
    }
    entries_[key] = {*answer, now + keep_};
    return *answer;
}

}  // namespace tessaro::gateway
