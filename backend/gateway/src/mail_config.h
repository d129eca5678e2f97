#pragma once
#include <functional>
#include <optional>
#include <string>

#include "mail_message.h"

namespace tessaro::gateway {

enum class MailSecurity {
    StartTls,  // plain connection upgraded before anything else is said (usually port 587)
    Tls,       // TLS from the first byte (usually port 465)
    None,      // loopback relays only
};

// The SMTP relay the gateway delivers through (--mail-config FILE).
struct MailConfig {
    std::string host;
    int port = 0;
    MailSecurity security = MailSecurity::StartTls;
    std::string user;      // empty: the relay takes mail without AUTH
    std::string password;  // from password_file; never logged, never in a message
    Mailbox sender;
};

// Reads a file's whole content; nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The key=value text the server tooling writes (keys host, port, security, user,
// password_file, sender; `#` starts a comment, blank lines are ignored). Throws
// std::invalid_argument with a German message naming the key at fault; the password never
// appears in it.
MailConfig parse_mail_config(const std::string& text, const FileReader& read_file);

// parse_mail_config over the file at `path`, reading the password file from disk.
MailConfig load_mail_config(const std::string& path);

// 127.0.0.0/8, ::1 and localhost: the only relays that may be spoken to unencrypted.
bool is_loopback_host(const std::string& host);

// A host name or an IP address literal (IPv6 with or without brackets), nothing that could
// carry a path, a port or credentials into the relay's URL.
bool is_valid_host(const std::string& host);

}  // namespace tessaro::gateway
