/*
 * Keeps recent answers on whether a session still exists and turns them into refusals for REST
 * requests. check answers from the map while an entry is fresh and otherwise runs the lookup
 * outside the mutex. forget_all empties the map and raises a generation number, so a lookup
 * already under way cannot store an outdated answer. The REST hook goes through one atomic
 * pointer, which the installer must keep valid.
 */
#include "session_guard.h"

#include <atomic>

#include "auth_rules.h"

namespace tessaro::gateway {

SessionGuard::SessionGuard(Lookup lookup, std::chrono::milliseconds keep, size_t capacity)
    : lookup_(std::move(lookup)), keep_(keep), capacity_(capacity) {}

SessionGuard::State SessionGuard::check(const std::string& session_id, const std::string& user_id,
                                        Clock::time_point now) {
    if (!is_uuid(session_id) || !is_uuid(user_id)) return State::Ended;
    const std::string key = session_id + user_id;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end() && it->second.until > now) return it->second.state;
        generation = generation_;
    }
    // The mutex is free here, so a slow lookup does not hold up other sessions; two threads may
    // look up the same key at once.
    const State state = lookup_(session_id, user_id);
    // An Unavailable answer is not kept, so the next check asks again.
    if (state == State::Unavailable || keep_.count() == 0) return state;
    std::lock_guard lock(mutex_);
    // A sign-out that ran during the lookup may have ended the session just seen.
    if (generation != generation_) return state;
    // Expired entries go first; if the map is still full, it is emptied, which costs only new
    // lookups.
    if (entries_.size() >= capacity_) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.until <= now ? entries_.erase(it) : std::next(it);
        if (entries_.size() >= capacity_) entries_.clear();
    }
    entries_[key] = {state, now + keep_};
    return state;
}

void SessionGuard::forget_all() {
    std::lock_guard lock(mutex_);
    ++generation_;
    entries_.clear();
}

namespace {
std::atomic<SessionGuard*> rest_guard{nullptr};
}

void install_rest_session_guard(SessionGuard* guard) { rest_guard.store(guard); }

std::optional<ApiError> ended_session_refusal(const nlohmann::json& claims) {
    SessionGuard* guard = rest_guard.load();
    if (!guard) return std::nullopt;
    const auto session_id = session_id_claim(claims);
    if (!session_id) return std::nullopt;
    const auto sub = claims.find("sub");
    const std::string user_id =
        sub != claims.end() && sub->is_string() ? sub->get<std::string>() : "";
    switch (guard->check(*session_id, user_id)) {
        case SessionGuard::State::Live:
            return std::nullopt;
        case SessionGuard::State::Unavailable:
            return errors::service_unavailable();
        case SessionGuard::State::Ended:
            break;
    }
    return errors::jwt_invalid(auth_errors::session_not_found().message);
}

}  // namespace tessaro::gateway
