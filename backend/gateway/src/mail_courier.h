#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "mail_sender.h"

namespace tessaro::gateway {

// A message already written to the outbox, on its way to the relay.
struct Letter {
    std::string kind;  // "confirmation", "email-change", "invitation", ...
    std::string to;
    std::string subject;
    std::string body;
    std::string file;  // its copy in the outbox
};

// Sends one letter. Once the relay has it, its outbox file goes (the outbox keeps only what
// still waits for someone to pass it on); when the relay fails, the file stays. Either way
// `status_file` (mail-status.json) and one log line say how it went; the log names the
// recipient's domain, never the address, the text or its link. True when sent.
bool deliver_letter(const Letter& letter, MailSender& sender, const std::string& status_file,
                    std::ostream& log);

// Sends letters on a thread of its own, so a slow or unreachable relay never holds a
// request (a sign-up answers as soon as its account and message are stored). Letters are
// handed over only after the change they belong to is committed.
class MailCourier {
public:
    MailCourier(MailSender& sender, std::string status_file, std::ostream& log,
                size_t max_waiting = 500);
    // Finishes the letter at hand; letters still waiting stay in the outbox (and the log
    // names them).
    ~MailCourier();
    MailCourier(const MailCourier&) = delete;
    MailCourier& operator=(const MailCourier&) = delete;

    void hand_over(Letter letter);

private:
    void run();
    void left_in_outbox(const Letter& letter, const char* why);

    MailSender& sender_;
    std::string status_file_;
    std::ostream& log_;
    size_t max_waiting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Letter> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tessaro::gateway
