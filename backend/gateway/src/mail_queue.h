#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tessaro::gateway {

// A message the database queued for sending (private.mail_queue).
struct QueuedMail {
    std::string kind;  // names the outbox file, e.g. "invitation"
    std::string to;
    std::string subject;
    std::string body;
};

// The queue as its sender sees it: each message is taken off in a transaction of its own,
// which stays open until the message is written somewhere safe.
class MailQueueStore {
public:
    virtual ~MailQueueStore() = default;
    // Opens a transaction and removes the oldest message in it; nullopt (and no open
    // transaction) when the queue is empty. Throws std::runtime_error when the database fails.
    virtual std::optional<QueuedMail> take() = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
};

struct MailWriter {
    std::function<std::string(const QueuedMail&)> write;  // the file written; throws on failure
    std::function<void(const std::string& file)> discard;
    // Once the message has left the queue for good (may be empty): a relay takes it from here.
    std::function<void(const std::string& file, const QueuedMail&)> committed;
};

struct DrainOutcome {
    int delivered = 0;
    bool failed = false;  // something is left for the next attempt
};

// Delivers until the queue is empty, a step fails or `stopping` says so. A message leaves
// the queue only once its file is written; when the removal cannot be committed, the file
// goes again, so the message is sent once the next attempt succeeds, not twice. It goes on
// (`committed`) only once its removal is committed, as a relay cannot take a message back.
// The log names recipient and file, never the text, which may carry a code.
DrainOutcome drain_mail_queue(MailQueueStore& store, const MailWriter& writer,
                              const std::function<bool()>& stopping, std::ostream& log);

}  // namespace tessaro::gateway
