#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pg_pool.h"
#include "session_guard.h"

namespace tessaro::gateway {

// One indexed lookup of a session by id, as the gateway's Auth role.
SessionGuard::Lookup database_session_lookup(PgPool& pool);

// Deletes sessions unused for longer than their lifetime plus a grace (the access-token
// lifetime, so no token that could still be valid loses its session) and refresh tokens
// rotated away that long ago, on its own thread every `interval`.
class AuthCleanup {
public:
    AuthCleanup(PgPool& pool, std::chrono::seconds interval, std::chrono::seconds max_age);
    ~AuthCleanup();
    AuthCleanup(const AuthCleanup&) = delete;
    AuthCleanup& operator=(const AuthCleanup&) = delete;

private:
    void run_once();

    PgPool& pool_;
    std::chrono::seconds interval_;
    std::chrono::seconds max_age_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tessaro::gateway
