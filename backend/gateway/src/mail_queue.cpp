/*
 * Moves queued messages into files, one transaction per message: take, write, commit, then the
 * optional committed callback. The first failure ends the run with `failed` set, so a message that
 * cannot be written is not retried in a tight loop. `stopping` is asked between messages and does
 * not interrupt one.
 */
#include "mail_queue.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessaro::gateway {
namespace {

void log_event(std::ostream& log, nlohmann::json event) {
    log << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

}  // namespace

DrainOutcome drain_mail_queue(MailQueueStore& store, const MailWriter& writer,
                              const std::function<bool()>& stopping, std::ostream& log) {
    DrainOutcome outcome;
    while (!stopping()) {
        std::optional<QueuedMail> mail;
        try {
            mail = store.take();
        } catch (const std::exception& e) {
            // No rollback here: a take that throws must have closed its own transaction.
            log_event(log, {{"event", "mail_queue_failed"}, {"step", "take"}, {"error", e.what()}});
            outcome.failed = true;
            return outcome;
        }
        if (!mail) return outcome;

        std::string file;
        try {
            file = writer.write(*mail);
        } catch (const std::exception& e) {
            // Puts the message back in the queue, since the removal was never committed.
            store.rollback();
            log_event(log, {{"event", "mail_queue_failed"},
                            {"step", "write"},
                            {"to", mail->to},
                            {"error", e.what()}});
            outcome.failed = true;
            return outcome;
        }
        if (!store.commit()) {
            writer.discard(file);
            log_event(log, {{"event", "mail_queue_failed"}, {"step", "commit"}, {"to", mail->to}});
            outcome.failed = true;
            return outcome;
        }
        // Counted after the commit, so `delivered` leaves out messages that went back to the
        // queue.
        ++outcome.delivered;
        log_event(
            log,
            {{"event", "mail_delivered"}, {"kind", mail->kind}, {"to", mail->to}, {"file", file}});
        if (writer.committed) writer.committed(file, *mail);
    }
    return outcome;
}

}  // namespace tessaro::gateway
