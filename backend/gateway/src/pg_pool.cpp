/*
 * Runs SQL through libpq, one statement at a time or as a pipeline, and lends out the connections
 * for it. A caller of acquire queues for a place in the share counts, and only then gets an idle
 * connection or a new one; the lease's destructor leads to release, which frees the place and
 * wakes the next waiter. The mutex guards the idle list, the share counts and the queue, but is
 * not held during network traffic. Database failures are returned as values, not thrown.
 */
#include "pg_pool.h"

#include <algorithm>

namespace tessaro::gateway {
namespace {

std::optional<std::string> field(const PGresult* r, int code) {
    const char* v = PQresultErrorField(r, code);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

PgOutcome pg_exec(PGconn* conn, const std::string& sql,
                  const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers refer to the strings in `params`, which outlive the call; a missing value
    // becomes a null pointer, which libpq sends as SQL NULL.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PgOutcome out;
    out.result.reset(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0));
    const auto status = out.result ? PQresultStatus(out.result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
    PgError e;
    if (out.result) {
        e.sqlstate = field(out.result.get(), PG_DIAG_SQLSTATE).value_or("");
        e.message = field(out.result.get(), PG_DIAG_MESSAGE_PRIMARY).value_or("");
        e.detail = field(out.result.get(), PG_DIAG_MESSAGE_DETAIL);
        e.hint = field(out.result.get(), PG_DIAG_MESSAGE_HINT);
    }
    // Errors raised by libpq itself, such as a dropped connection, carry no SQLSTATE, so its
    // absence counts as a lost connection and 08006 (connection_failure) is filled in. A server
    // error such as 23505 on a live connection keeps its code and leaves connection_lost false.
    if (PQstatus(conn) != CONNECTION_OK || e.sqlstate.empty()) {
        e.connection_lost = true;
        if (e.sqlstate.empty()) e.sqlstate = "08006";
        if (e.message.empty()) e.message = "connection to the database lost";
    }
    out.error = std::move(e);
    return out;
}

namespace {

// Takes ownership of `result`; a null one is reported as a lost connection.
PgOutcome outcome_of(PGconn* conn, PGresult* result) {
    PgOutcome out;
    out.result.reset(result);
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
    PgError e;
    // A skipped statement has no error fields of its own. Without a code set here, the empty
    // SQLSTATE would make it look like a lost connection below.
    if (status == PGRES_PIPELINE_ABORTED) {
        e.sqlstate = "25P02";
        e.message = "skipped after an earlier error";
    } else if (result) {
        e.sqlstate = field(result, PG_DIAG_SQLSTATE).value_or("");
        e.message = field(result, PG_DIAG_MESSAGE_PRIMARY).value_or("");
        e.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
        e.hint = field(result, PG_DIAG_MESSAGE_HINT);
    }
    if (PQstatus(conn) != CONNECTION_OK || e.sqlstate.empty()) {
        e.connection_lost = true;
        if (e.sqlstate.empty()) e.sqlstate = "08006";
        if (e.message.empty()) e.message = "connection to the database lost";
    }
    out.error = std::move(e);
    return out;
}

// Gives each of the n statements an outcome, so the caller can still match outcomes to statements
// by position.
std::vector<PgOutcome> all_lost(PGconn* conn, size_t n) {
    std::vector<PgOutcome> out;
    for (size_t i = 0; i < n; ++i) out.push_back(outcome_of(conn, nullptr));
    return out;
}

}  // namespace

// Queues all statements, then reads the results in the same order. Once pipeline mode is on, an
// early return leaves it on; release recognises that and closes the connection instead of lending
// it again.
std::vector<PgOutcome> pg_pipeline(PGconn* conn, const std::vector<PgStatement>& statements) {
    if (PQenterPipelineMode(conn) != 1) return all_lost(conn, statements.size());
    bool sent = true;
    for (const auto& st : statements) {
        std::vector<const char*> values;
        for (const auto& p : st.params) values.push_back(p ? p->c_str() : nullptr);
        if (PQsendQueryParams(conn, st.sql.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0) != 1) {
            sent = false;
            break;
        }
    }
    if (!sent || PQpipelineSync(conn) != 1) return all_lost(conn, statements.size());
    std::vector<PgOutcome> out;
    for (size_t i = 0; i < statements.size(); ++i) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            // Connection gone: fill the rest.
            while (out.size() < statements.size()) out.push_back(outcome_of(conn, nullptr));
            return out;
        }
        out.push_back(outcome_of(conn, r));
        // Each statement's results end with a NULL.
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
    }
    // The synchronisation point closes the batch.
    while (PGresult* r = PQgetResult(conn)) {
        // The sync result has to be read before leaving pipeline mode, because libpq refuses to
        // leave while results are pending.
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
    }
    PQexitPipelineMode(conn);
    return out;
}

PgPool::PgPool(std::string conninfo, const ShareLimits& limits,
               std::chrono::milliseconds share_wait)
    : conninfo_(std::move(conninfo)), share_wait_(share_wait), shares_(limits) {}

PgPool::~PgPool() {
    // Closes idle connections only. One on lease still belongs to its Lease, whose destructor
    // calls into this pool, so leases must end before the pool does.
    std::lock_guard lock(mutex_);
    for (PGconn* c : idle_) PQfinish(c);
}

PGconn* PgPool::connect() {
    PGconn* conn = PQconnectdb(conninfo_.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq returns an object even for a failed attempt, and it has to be freed as well.
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

// For a place that was taken but for which no connection could be opened; release does the same
// for a place with a connection.
void PgPool::give_back(const ShareTicket& ticket) {
    std::lock_guard lock(mutex_);
    shares_.give_back(ticket);
    wake_next();
}

void PgPool::wake_next() {
    if (const auto next = queue_.next(shares_)) (*next)->wake.notify_one();
}

PgPool::Acquired PgPool::acquire(const ShareTicket& ticket, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = now + timeout;
    // With a share wait of 1000 ms and a timeout of 5000 ms, a caller over its share gives up
    // after 1 s and one facing a busy pool after 5 s. The smaller value wins, so the share wait
    // never extends a shorter timeout.
    const auto share_deadline = now + std::min(share_wait_, timeout);
    const ShareQueue::Place place = queue_.join(ticket);
    for (;;) {
        const Admission admission = queue_.try_take(shares_, place);
        if (admission == Admission::Granted) break;
        const bool over_share = admission == Admission::OverShare;
        // Noted before sleeping so that wake_callers_of can pass over callers already using the
        // shorter deadline.
        place->over_share = over_share;
        const auto until = over_share ? share_deadline : deadline;
        // Checked only after try_take, so a caller woken at its deadline still gets a place that
        // is free, and a zero timeout still gets one attempt.
        if (std::chrono::steady_clock::now() >= until) {
            queue_.leave(place);
            // Those behind may have waited only for this caller to take its turn.
            wake_next();
            return {std::nullopt, over_share};
        }
        // Gives up the mutex while asleep. A wake-up is only a hint: the loop asks again and picks
        // the deadline anew, since the reason for waiting may have changed.
        place->wake.wait_until(lock, until);
    }
    queue_.leave(place);
    // Those behind that gave way to this caller may fit beside it.
    wake_next();
    // This grant may have used up the key's share. Its other callers may be asleep until the long
    // deadline and have to switch to the short one.
    queue_.wake_callers_of(ticket.key);
    PGconn* conn = nullptr;
    if (!idle_.empty()) {
        conn = idle_.back();
        idle_.pop_back();
    }
    // Resetting or opening a connection can take seconds and must not block the other callers. The
    // place already counted keeps the number of lent connections within the limit.
    lock.unlock();
    if (conn) {
        // A server restart closes idle connections; reading what is pending shows that
        // before a request is lost on them.
        if (PQconsumeInput(conn) != 1 || PQstatus(conn) != CONNECTION_OK) PQreset(conn);
        if (PQstatus(conn) != CONNECTION_OK) {
            PQfinish(conn);
            give_back(ticket);
            return {};
        }
    } else {
        conn = connect();
        if (!conn) {
            give_back(ticket);
            return {};
        }
    }
    return {Lease(this, conn, ticket), false};
}

std::optional<PgPool::Lease> PgPool::acquire(std::chrono::milliseconds timeout) {
    // The empty key has no share limit, and the short lane may also use the reserved connections.
    return std::move(acquire(ShareTicket{"", Lane::Short}, timeout).lease);
}

void PgPool::release(PGconn* conn, const ShareTicket& ticket) {
    // A connection left inside a transaction (e.g. after a failed batch) is rolled back;
    // one that is broken or stuck in pipeline mode is replaced by a fresh one later.
    bool usable = PQstatus(conn) == CONNECTION_OK && PQpipelineStatus(conn) == PQ_PIPELINE_OFF;
    if (usable && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        PgResult r(PQexec(conn, "ROLLBACK"));
        // The transaction status decides, not the command's result, which is held only to be
        // freed.
        usable = PQtransactionStatus(conn) == PQTRANS_IDLE;
    }
    if (!usable) PQfinish(conn);
    // The connection is back in the idle list and its place free under one lock, so the caller
    // woken next finds it there.
    std::lock_guard lock(mutex_);
    if (usable) idle_.push_back(conn);
    shares_.give_back(ticket);
    wake_next();
}

bool PgPool::probe() {
    auto lease = acquire(std::chrono::milliseconds(2000));
    // Also false when the pool stays busy for the whole two seconds, not just when the database is
    // down.
    if (!lease) return false;
    return pg_exec(lease->get(), "SELECT 1").ok();
}

}  // namespace tessaro::gateway
