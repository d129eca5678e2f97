#pragma once
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "mail_courier.h"
#include "outbox.h"

namespace tessaro::gateway {

// Sends what the database queues in private.mail_queue through the outbox (and on to the
// relay through `courier`, when there is one), on its own thread and its own connection
// (not a pooled one: it stays subscribed to the queue's channel). It drains at start, on every
// notification and once per `interval`, so a missed notification delays a message by at most that
// long.
class MailQueueWorker {
public:
    MailQueueWorker(std::string conninfo, Outbox& outbox, MailCourier* courier,
                    std::chrono::seconds interval = std::chrono::seconds(60));
    ~MailQueueWorker();  // finishes the message at hand, then stops
    MailQueueWorker(const MailQueueWorker&) = delete;
    MailQueueWorker& operator=(const MailQueueWorker&) = delete;

private:
    void run();
    bool connect();
    void disconnect();
    void drain();
    // Waits for a notification, the interval or the stop; true when the queue is to be drained.
    bool wait_for_work(std::chrono::steady_clock::time_point until);

    std::string conninfo_;
    Outbox& outbox_;
    MailCourier* courier_;
    std::chrono::seconds interval_;
    PGconn* conn_ = nullptr;
    int wake_[2] = {-1, -1};  // written once to stop the thread
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tessaro::gateway
