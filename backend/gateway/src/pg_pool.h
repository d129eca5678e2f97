#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pool_share.h"

namespace tessaro::gateway {

struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// A failed statement as the database reported it.
struct PgError {
    std::string sqlstate;
    std::string message;
    std::optional<std::string> detail;
    std::optional<std::string> hint;
    bool connection_lost = false;
};

struct PgOutcome {
    PgResult result;
    std::optional<PgError> error;
    bool ok() const { return !error; }
};

// Runs one statement with text parameters (type inferred by the server).
PgOutcome pg_exec(PGconn* conn, const std::string& sql,
                  const std::vector<std::optional<std::string>>& params = {});

struct PgStatement {
    std::string sql;
    std::vector<std::optional<std::string>> params;
};

// Sends all statements in one round trip (libpq pipeline mode) and returns one outcome
// each; after a failure the server skips the rest, which come back as errors too.
std::vector<PgOutcome> pg_pipeline(PGconn* conn, const std::vector<PgStatement>& statements);

// A fixed set of connections as the `authenticator` role; a lease returns its
// connection on destruction and reconnects broken ones. Each caller may hold only its
// share of the connections, and a few are kept for short statements (see PoolShares).
class PgPool {
public:
    PgPool(std::string conninfo, const ShareLimits& limits,
           std::chrono::milliseconds share_wait = std::chrono::milliseconds(1000));
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    class Lease {
    public:
        Lease(PgPool* pool, PGconn* conn, ShareTicket ticket)
            : pool_(pool), conn_(conn), ticket_(std::move(ticket)) {}
        Lease(Lease&& other) noexcept
            : pool_(other.pool_), conn_(other.conn_), ticket_(std::move(other.ticket_)) {
            other.conn_ = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (conn_) pool_->release(conn_, ticket_);
        }
        PGconn* get() const { return conn_; }

    private:
        PgPool* pool_;
        PGconn* conn_;
        ShareTicket ticket_;
    };

    struct Acquired {
        std::optional<Lease> lease;
        bool over_share = false;  // the caller's own requests held its whole share
    };

    // A caller over its share waits at most share_wait for one of its own connections;
    // otherwise up to `timeout` for any. No lease when the database is unreachable.
    Acquired acquire(const ShareTicket& ticket, std::chrono::milliseconds timeout);
    // The gateway's own short statements (Auth API, schema), outside any caller's share.
    std::optional<Lease> acquire(std::chrono::milliseconds timeout);
    bool probe();  // true when a connection answers
    size_t share() const { return shares_.per_key(); }

private:
    void release(PGconn* conn, const ShareTicket& ticket);
    void give_back(const ShareTicket& ticket);
    // Under the mutex, after anything that may let a waiting caller take a place.
    void wake_next();
    PGconn* connect();

    std::string conninfo_;
    std::chrono::milliseconds share_wait_;
    PoolShares shares_;
    ShareQueue queue_;
    std::vector<PGconn*> idle_;
    std::mutex mutex_;
};

}  // namespace tessaro::gateway
