#pragma once
#include "mail_config.h"
#include "mail_sender.h"

namespace tessaro::gateway {

// Delivers through the configured SMTP relay with libcurl: smtp:// upgraded with STARTTLS
// (TLS required), smtps://, or plain smtp:// to a loopback relay. Certificates and host
// names are always verified. One connection per message: messages are few, and a relay that
// drops idle connections costs nothing that way.
class SmtpSender : public MailSender {
public:
    // Call while the program has a single thread (libcurl's global setup is not thread-safe).
    explicit SmtpSender(MailConfig config);
    ~SmtpSender() override;
    SmtpSender(const SmtpSender&) = delete;
    SmtpSender& operator=(const SmtpSender&) = delete;

    std::optional<std::string> send(const std::string& to, const std::string& subject,
                                    const std::string& body) override;

private:
    MailConfig config_;
};

}  // namespace tessaro::gateway
