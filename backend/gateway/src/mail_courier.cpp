/*
 * Passes letters to the mail sender one at a time from a bounded in-memory queue. hand_over
 * appends to waiting_ and wakes the thread, where run takes the oldest letter and gives it to
 * deliver_letter, which records the result. mutex_ guards waiting_ and stopping_, which callers
 * and the thread share. A letter that finds the queue full, or is still waiting at the stop, is
 * logged with its file name, and that file is left in place.
 */
#include "mail_courier.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "mail_status.h"

namespace tessaro::gateway {
namespace {

std::string domain_of(const std::string& address) {
    const size_t at = address.rfind('@');
    return at == std::string::npos ? "" : address.substr(at + 1);
}

// One write per line, so lines from other threads on the same stream do not interleave.
void log_event(std::ostream& log, const nlohmann::json& event) {
    log << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"
        << std::flush;
}

}  // namespace

bool deliver_letter(const Letter& letter, MailSender& sender, const std::string& status_file,
                    std::ostream& log) {
    std::optional<std::string> failure;
    try {
        failure = sender.send(letter.to, letter.subject, letter.body);
    } catch (const std::exception&) {
        // The exception's own text is dropped: it could quote the address or the content, and this
        // string goes to both the log and the status file.
        failure = "Die Nachricht konnte nicht an den Mail-Server übergeben werden.";
    }
    nlohmann::json event = {{"event", failure ? "mail_not_sent" : "mail_sent"},
                            {"kind", letter.kind},
                            {"domain", domain_of(letter.to)}};
    if (failure) {
        event["reason"] = *failure;
        event["file"] = letter.file;
    } else {
        std::remove(letter.file.c_str());
    }
    log_event(log, event);
    if (!write_mail_status(status_file, std::chrono::system_clock::now(), failure))
        log_event(log, {{"event", "mail_status_not_written"}, {"file", status_file}});
    return !failure;
}

// thread_ is the last member declared, so the mutex, queue and flag that run uses exist before the
// thread starts.
MailCourier::MailCourier(MailSender& sender, std::string status_file, std::ostream& log,
                         size_t max_waiting)
    : sender_(sender),
      status_file_(std::move(status_file)),
      log_(log),
      max_waiting_(max_waiting),
      thread_([this] { run(); }) {}

// The flag is set under the mutex; otherwise it could change between run's check and its wait, the
// wake-up would be lost and join would hang. After join no other thread takes letters out, so
// waiting_ is read without the lock.
MailCourier::~MailCourier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    for (const Letter& letter : waiting_) left_in_outbox(letter, "stopping");
}

void MailCourier::hand_over(Letter letter) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_ && waiting_.size() < max_waiting_) {
            waiting_.push_back(std::move(letter));
            wake_.notify_one();
            return;
        }
    }
    left_in_outbox(letter, "too_many_waiting");
}

void MailCourier::left_in_outbox(const Letter& letter, const char* why) {
    log_event(log_, {{"event", "mail_left_in_outbox"},
                     {"kind", letter.kind},
                     {"domain", domain_of(letter.to)},
                     {"why", why},
                     {"file", letter.file}});
}

void MailCourier::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Tested before the queue, so a stop does not first work through the backlog.
        if (stopping_) return;
        Letter letter = std::move(waiting_.front());
        waiting_.pop_front();
        // Released while sending, so hand_over does not wait for the relay.
        lock.unlock();
        deliver_letter(letter, sender_, status_file_, log_);
        lock.lock();
    }
}

}  // namespace tessaro::gateway
