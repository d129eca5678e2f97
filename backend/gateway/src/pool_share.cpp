#include "pool_share.h"

#include <algorithm>

namespace tessaro::gateway {

ShareTicket share_ticket(const CallerFacts& facts) {
    ShareTicket t;
    // An invented key is worth nothing: its caller is anonymous like any other.
    const bool door = !facts.authenticated && facts.door_known && !facts.door_header.empty();
    if (facts.authenticated && !facts.subject.empty())
        t.key = "user:" + facts.subject;
    else if (door)
        t.key = "door:" + facts.door_header;
    else
        t.key = "addr:" + facts.client_address;
    t.lane = facts.rpc || door ? Lane::Short : Lane::General;
    return t;
}

PoolShares::PoolShares(const ShareLimits& limits)
    : size_(std::max<size_t>(1, limits.pool_size)),
      per_key_(limits.per_key ? std::min(limits.per_key, size_) : std::max<size_t>(1, size_ / 2)),
      // At least one connection stays open to ordinary requests.
      reserved_(std::min(limits.reserved, size_ - 1)) {}

Admission PoolShares::admission(const ShareTicket& ticket) const {
    if (!ticket.key.empty() && held_by(ticket.key) >= per_key_) return Admission::OverShare;
    const size_t capacity = ticket.lane == Lane::Short ? size_ : general_capacity();
    if (in_use_ >= capacity) return Admission::PoolBusy;
    return Admission::Granted;
}

Admission PoolShares::try_take(const ShareTicket& ticket) {
    const Admission answer = admission(ticket);
    if (answer != Admission::Granted) return answer;
    ++in_use_;
    if (!ticket.key.empty()) ++held_[ticket.key];
    return Admission::Granted;
}

void PoolShares::give_back(const ShareTicket& ticket) {
    if (in_use_ > 0) --in_use_;
    if (ticket.key.empty()) return;
    auto it = held_.find(ticket.key);
    if (it == held_.end()) return;
    if (--it->second == 0) held_.erase(it);
}

size_t PoolShares::held_by(const std::string& key) const {
    auto it = held_.find(key);
    return it == held_.end() ? 0 : it->second;
}

ShareQueue::Place ShareQueue::join(const ShareTicket& ticket) {
    return waiting_.emplace(waiting_.end(), ticket);
}

void ShareQueue::leave(Place place) { waiting_.erase(place); }

Admission ShareQueue::try_take(PoolShares& shares, Place place) const {
    // The caller's own limits first, so one over its share keeps waiting for its share.
    const Admission own = shares.admission(place->ticket);
    if (own != Admission::Granted) return own;
    auto ahead = waiting_.begin();
    while (ahead != place && shares.admission(ahead->ticket) != Admission::Granted) ++ahead;
    if (ahead != place) {
        // Those ahead that can take a place now are served first; this caller goes along
        // only when each of them still gets one after this caller has taken its own (the
        // short lane's reserve makes the order matter).
        PoolShares without = shares;
        PoolShares with = shares;
        with.try_take(place->ticket);
        for (; ahead != place; ++ahead) {
            const bool served = without.try_take(ahead->ticket) == Admission::Granted;
            if (served && with.try_take(ahead->ticket) != Admission::Granted)
                return Admission::Waiting;
        }
    }
    return shares.try_take(place->ticket);
}

std::optional<ShareQueue::Place> ShareQueue::next(const PoolShares& shares) {
    // Nobody ahead of the first one that can take a place can use it, so it is that one's.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (shares.admission(it->ticket) == Admission::Granted) return it;
    return std::nullopt;
}

void ShareQueue::wake_callers_of(const std::string& key) {
    if (key.empty()) return;
    for (auto& waiter : waiting_)
        if (waiter.ticket.key == key && !waiter.over_share) waiter.wake.notify_one();
}

}  // namespace tessaro::gateway
