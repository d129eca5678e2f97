#pragma once
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tessaro::gateway {

// Short statements (RPC calls, the door) may use the connections kept back from
// ordinary reads and writes, so the door keeps working while one account is busy.
enum class Lane { General, Short };

// Whose request it is, for the per-caller share of the pool; an empty key has no share
// limit (the gateway's own work, e.g. the Auth API).
struct ShareTicket {
    std::string key;
    Lane lane = Lane::General;
};

struct ShareLimits {
    size_t pool_size = 8;
    size_t per_key = 0;   // 0: half the pool
    size_t reserved = 2;  // kept for the short lane
};

// The request facts the ticket is made from.
struct CallerFacts {
    bool authenticated = false;
    std::string subject;      // JWT sub of a signed-in user
    std::string door_header;  // value of the door's header on an anonymous request
    bool door_known = false;  // the database knows door_header as a running door's key
    std::string client_address;
    bool rpc = false;
};

ShareTicket share_ticket(const CallerFacts& facts);

// Waiting: a caller that arrived earlier can take the free place and gets it first.
enum class Admission { Granted, OverShare, PoolBusy, Waiting };

// Who holds how many connections; no locking, the pool serialises the calls.
class PoolShares {
public:
    explicit PoolShares(const ShareLimits& limits);

    // Takes a place when the answer is Granted.
    Admission try_take(const ShareTicket& ticket);
    // What try_take would answer, without taking anything.
    Admission admission(const ShareTicket& ticket) const;
    void give_back(const ShareTicket& ticket);

    size_t in_use() const { return in_use_; }
    size_t held_by(const std::string& key) const;
    size_t per_key() const { return per_key_; }
    size_t general_capacity() const { return size_ - reserved_; }

private:
    size_t size_;
    size_t per_key_;
    size_t reserved_;
    size_t in_use_ = 0;
    std::map<std::string, size_t> held_;
};

// The callers waiting for a place, in arrival order. A freed place goes to the caller that
// has waited longest among those it can serve, and a later caller takes one only when it
// leaves enough for those ahead: with wake-ups left to chance, a busy door's requests were
// served by luck and a few waited twenty times as long as the rest. Only the caller a place
// is for is woken: with every waiter woken on every change, a request that queued for its
// caller's share cost about a fifth more CPU.
class ShareQueue {
public:
    struct Waiter {
        explicit Waiter(ShareTicket t) : ticket(std::move(t)) {}
        ShareTicket ticket;
        std::condition_variable wake;
        bool over_share = false;  // asleep for the share's shorter time, knowing it is over
    };
    using Place = std::list<Waiter>::iterator;

    Place join(const ShareTicket& ticket);
    void leave(Place place);
    // Takes a place for the caller at `place` unless it must wait its turn; the caller
    // leaves the queue itself once it has a place or gives up.
    Admission try_take(PoolShares& shares, Place place) const;
    // The caller that a free place now goes to, if any: the longest-waiting one it can serve.
    std::optional<Place> next(const PoolShares& shares);
    // Wakes the waiting callers with this key that do not yet know they are over their share:
    // once it holds one more place they may be, and such a caller waits only for the share's
    // shorter time.
    void wake_callers_of(const std::string& key);
    bool empty() const { return waiting_.empty(); }

private:
    std::list<Waiter> waiting_;
};

}  // namespace tessaro::gateway
