/*
 * Drains the database's mail queue on a thread that owns one PostgreSQL connection. run connects
 * and subscribes to the channel, drains, then sleeps in poll until a notification, the interval or
 * the stop. The SQL store keeps a transaction open from taking a message until drain_mail_queue
 * commits it or rolls it back. A lost connection is closed and leaves conn_ null, which sends run
 * back to connecting. The destructor wakes the thread through a pipe.
 */
#include "mail_queue_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>

#include "mail_queue.h"
#include "pg_pool.h"

namespace tessaro::gateway {
namespace {

constexpr const char* kChannel = "tessaro_mail_queue";

// The gateway's own role may take messages off the queue; clients' roles may not see it.
const PgStatement kBegin{"BEGIN", {}};
// The third argument `true` limits both settings to the current transaction, so they must be set
// again after each BEGIN. The timeout is in milliseconds: 10000 is 10 seconds.
const PgStatement kSenderRole{
    "SELECT set_config('role', 'tessaro_auth_admin', true), "
    "set_config('statement_timeout', '10000', true)",
    {}};
// SKIP LOCKED: a second gateway on the same database takes the next message instead of
// waiting for this one.
const PgStatement kTakeOldest{
    "DELETE FROM private.mail_queue WHERE id = (SELECT id FROM private.mail_queue "
    "ORDER BY created_at, id LIMIT 1 FOR UPDATE SKIP LOCKED) "
    "RETURNING kind, to_address, subject, body",
    {}};

std::string describe(const PgOutcome& outcome) {
    return outcome.error ? outcome.error->sqlstate + " " + outcome.error->message : "";
}

class PgMailQueueStore : public MailQueueStore {
public:
    explicit PgMailQueueStore(PGconn* conn) : conn_(conn) {}

    std::optional<QueuedMail> take() override {
        auto outcomes = pg_pipeline(conn_, {kBegin, kSenderRole, kTakeOldest});
        for (const auto& o : outcomes) {
            if (!o.ok()) {
                // Ends the transaction before throwing, as the caller does not roll back a failed
                // take.
                rollback();
                throw std::runtime_error(describe(o));
            }
        }
        PGresult* r = outcomes[2].result.get();
        // No row means the queue is empty or other transactions have locked what is left. The
        // transaction is closed either way, as nullopt promises.
        if (PQntuples(r) == 0) {
            if (!commit()) throw std::runtime_error("commit failed");
            return std::nullopt;
        }
        // PQgetvalue points into the result, so the strings are copied before `outcomes` frees it.
        return QueuedMail{PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1), PQgetvalue(r, 0, 2),
                          PQgetvalue(r, 0, 3)};
    }

    bool commit() override { return pg_exec(conn_, "COMMIT").ok(); }

    void rollback() override {
        // On a broken connection there is nothing to send; the server discards the open
        // transaction itself.
        if (PQstatus(conn_) == CONNECTION_OK) pg_exec(conn_, "ROLLBACK");
    }

private:
    PGconn* conn_;
};

}  // namespace

// The thread starts last, once the pipe it polls exists; if pipe2 fails, no thread has to be
// joined.
MailQueueWorker::MailQueueWorker(std::string conninfo, Outbox& outbox, MailCourier* courier,
                                 std::chrono::seconds interval)
    : conninfo_(std::move(conninfo)), outbox_(outbox), courier_(courier), interval_(interval) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("mail queue: no pipe for stopping");
    thread_ = std::thread([this] { run(); });
}

// The flag stops the loops and the byte ends a poll already under way. conn_ and the pipe are used
// by the thread, so they are closed after join.
MailQueueWorker::~MailQueueWorker() {
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    thread_.join();
    disconnect();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

bool MailQueueWorker::connect() {
    conn_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK ||
        !pg_exec(conn_, std::string("LISTEN ") + kChannel).ok()) {
        // libpq requires PQfinish even for a connection that failed to open.
        disconnect();
        return false;
    }
    return true;
}

void MailQueueWorker::disconnect() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

void MailQueueWorker::drain() {
    PgMailQueueStore store(conn_);
    MailWriter writer{
        [this](const QueuedMail& mail) {
            return outbox_.send(mail.kind, mail.to, mail.subject, mail.body);
        },
        [](const std::string& file) { ::unlink(file.c_str()); },
        [this](const std::string& file, const QueuedMail& mail) {
            if (courier_) courier_->hand_over({mail.kind, mail.to, mail.subject, mail.body, file});
        }};
    drain_mail_queue(
        store, writer, [this] { return stopping_.load(); }, std::cout);
    if (PQstatus(conn_) != CONNECTION_OK) disconnect();
}

// A passed deadline counts as work, which gives the periodic drain. An interrupted poll returns
// false, and run calls again with the same deadline.
bool MailQueueWorker::wait_for_work(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {PQsocket(conn_), POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0) return errno != EINTR;
    if (ready == 0) return true;
    // The byte is never read, so the pipe stays readable and later polls return at once too.
    if (fds[0].revents) return false;
    if (!PQconsumeInput(conn_)) {
        disconnect();
        return false;
    }
    bool notified = false;
    // Takes out every pending notification, so a burst leads to one drain instead of one each.
    while (PGnotify* n = PQnotifies(conn_)) {
        notified = true;
        PQfreemem(n);
    }
    return notified;
}

void MailQueueWorker::run() {
    bool reported_unreachable = false;
    while (!stopping_) {
        if (!conn_) {
            if (!connect()) {
                if (!reported_unreachable)
                    std::cerr << "tessaro-backend: mail queue: database not reachable, retrying"
                              << std::endl;
                reported_unreachable = true;
                // Polls the pipe instead of sleeping, so a stop cuts the 5-second pause short.
                pollfd stop{wake_[0], POLLIN, 0};
                ::poll(&stop, 1, 5000);
                continue;
            }
            reported_unreachable = false;
        }
        drain();
        // Messages queued while draining announce themselves again: libpq kept their
        // notifications, and the loop takes another round for them.
        const auto next = std::chrono::steady_clock::now() + interval_;
        // `next` is fixed before this loop, so wake-ups without a notification do not postpone the
        // periodic drain. If a drain failed but the connection held, this wait also spaces out the
        // retry.
        bool work = false;
        while (!work && conn_ && !stopping_) {
            bool pending = false;
            // Looked at before polling: notifications libpq has already read no longer make the
            // socket readable.
            while (PGnotify* n = PQnotifies(conn_)) {
                pending = true;
                PQfreemem(n);
            }
            work = pending || wait_for_work(next);
        }
    }
}

}  // namespace tessaro::gateway
