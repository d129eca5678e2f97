#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
// connection on destruction and reconnects broken ones.
class PgPool {
public:
    PgPool(std::string conninfo, size_t size);
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    class Lease {
    public:
        Lease(PgPool* pool, PGconn* conn) : pool_(pool), conn_(conn) {}
        Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(other.conn_) {
            other.conn_ = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (conn_) pool_->release(conn_);
        }
        PGconn* get() const { return conn_; }

    private:
        PgPool* pool_;
        PGconn* conn_;
    };

    // nullopt when no connection frees up in time or the database is unreachable.
    std::optional<Lease> acquire(std::chrono::milliseconds timeout);
    bool probe();  // true when a connection answers

private:
    void release(PGconn* conn);
    PGconn* connect();

    std::string conninfo_;
    size_t size_;
    size_t created_ = 0;
    std::vector<PGconn*> idle_;
    std::mutex mutex_;
    std::condition_variable available_;
};

}  // namespace tessaro::gateway
