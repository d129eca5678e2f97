#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "api_error.h"

namespace tessaro::gateway {

// Whether the session of an access token still exists (and is the token's user's), so that a
// sign-out ends REST access at once rather than when the token expires. Answers are kept for a
// short time only; a sign-out in this process drops them all.
class SessionGuard {
public:
    enum class State { Live, Ended, Unavailable };
    using Clock = std::chrono::steady_clock;
    using Lookup = std::function<State(const std::string& session_id, const std::string& user_id)>;

    SessionGuard(Lookup lookup, std::chrono::milliseconds keep, size_t capacity = 10000);
    State check(const std::string& session_id, const std::string& user_id, Clock::time_point now);
    State check(const std::string& session_id, const std::string& user_id) {
        return check(session_id, user_id, Clock::now());
    }
    // Sessions were ended; answers looked up before must not be used again.
    void forget_all();

private:
    struct Entry {
        State state;
        Clock::time_point until;
    };
    Lookup lookup_;
    std::chrono::milliseconds keep_;
    size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    uint64_t generation_ = 0;
};

// The REST path's hook. Without an installed guard (unit tests) every token passes.
void install_rest_session_guard(SessionGuard* guard);
// The refusal for a request whose verified claims name a session that has ended.
std::optional<ApiError> ended_session_refusal(const nlohmann::json& claims);

}  // namespace tessaro::gateway
