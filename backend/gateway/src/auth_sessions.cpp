/*
 * Checks sessions in the auth schema for the session guard and deletes expired ones in the
 * background. Both jobs borrow a pooled connection and send one pipelined transaction that
 * switches to the Auth role before touching a table. They read results by position, so the
 * statement order and the outcome indexes must change together.
 */
#include "auth_sessions.h"

#include <iostream>

namespace tessaro::gateway {
namespace {

const PgStatement kBegin{"BEGIN", {}};
// The third argument `true` ties role and timeout to the transaction, so after COMMIT the pooled
// connection no longer carries them.
const PgStatement kAuthRole{
    "SELECT set_config('role', 'tessaro_auth_admin', true), "
    "set_config('statement_timeout', '10000', true)",
    {}};
const PgStatement kCommit{"COMMIT", {}};

bool all_ok(const std::vector<PgOutcome>& outcomes) {
    for (const auto& o : outcomes)
        if (!o.ok()) return false;
    return true;
}

}  // namespace

SessionGuard::Lookup database_session_lookup(PgPool& pool) {
    // The closure keeps a reference, so the pool must outlive it. Failures give Unavailable, never
    // Ended, so a database outage doesn't look like a logout.
    return [&pool](const std::string& session_id, const std::string& user_id) {
        auto lease = pool.acquire(std::chrono::seconds(5));
        if (!lease) return SessionGuard::State::Unavailable;
        const auto outcomes =
            pg_pipeline(lease->get(),
                        {kBegin,
                         kAuthRole,
                         {"SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid",
                          {session_id, user_id}},
                         kCommit});
        if (!all_ok(outcomes)) {
            std::cerr << "tessaro-backend: session lookup failed" << std::endl;
            return SessionGuard::State::Unavailable;
        }
        return PQntuples(outcomes[2].result.get()) > 0 ? SessionGuard::State::Live
                                                       : SessionGuard::State::Ended;
    };
}

AuthCleanup::AuthCleanup(PgPool& pool, std::chrono::seconds interval, std::chrono::seconds max_age)
    : pool_(pool), interval_(interval), max_age_(max_age) {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // A timeout returns false and starts a run, so the first one comes a full interval after
        // construction. The lock is released during a run, letting the destructor set `stopping_`
        // meanwhile.
        while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
            lock.unlock();
            run_once();
            lock.lock();
        }
    });
}

AuthCleanup::~AuthCleanup() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a run in progress, which still uses the members.
    thread_.join();
}

void AuthCleanup::run_once() {
    auto lease = pool_.acquire(std::chrono::seconds(5));
    if (!lease) return;
    const std::string age = std::to_string(max_age_.count());
    const auto outcomes = pg_pipeline(
        lease->get(),
        {kBegin,
         kAuthRole,
         {"DELETE FROM auth.sessions WHERE updated_at < now() - make_interval(secs => $1::int)",
          {age}},
         {"DELETE FROM auth.refresh_tokens WHERE revoked AND "
          "updated_at < now() - make_interval(secs => $1::int)",
          {age}},
         kCommit});
    if (!all_ok(outcomes)) {
        std::cerr << "tessaro-backend: session cleanup failed" << std::endl;
        return;
    }
    // PQcmdTuples gives the row count as text; "0" twice prints nothing.
    const std::string sessions = PQcmdTuples(outcomes[2].result.get());
    const std::string tokens = PQcmdTuples(outcomes[3].result.get());
    if (sessions != "0" || tokens != "0")
        std::cout << R"({"event":"auth_cleanup","sessions":)" << sessions << R"(,"refresh_tokens":)"
                  << tokens << "}" << std::endl;
}

}  // namespace tessaro::gateway
