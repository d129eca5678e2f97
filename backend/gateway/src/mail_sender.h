#pragma once
#include <optional>
#include <string>

namespace tessaro::gateway {

// Hands a message to whoever carries it to the recipient's mailbox. Without a relay the
// outbox is the end of the road and nothing implements this; with one, SmtpSender does.
class MailSender {
public:
    virtual ~MailSender() = default;
    // Empty when the message was accepted; otherwise why not, in German for the admin. The
    // reason never carries the password or the message's text (which may hold a link).
    virtual std::optional<std::string> send(const std::string& to, const std::string& subject,
                                            const std::string& body) = 0;
};

}  // namespace tessaro::gateway
