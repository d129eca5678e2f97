#pragma once
#include <ctime>
#include <optional>
#include <string>

namespace tessaro::gateway {

// An address with an optional display name, as in "Verein <verein@example.de>".
struct Mailbox {
    std::string name;  // may be empty
    std::string address;
};

// "addr" or "Name <addr>"; nullopt when the address is not a plain e-mail address or the
// name holds control characters (a line break would start a header of its own).
std::optional<Mailbox> parse_mailbox(const std::string& text);

// True for a plain address such as the Auth API accepts (no name, no brackets, no spaces).
bool is_plain_address(const std::string& address);

// A header value as RFC 2047 encoded words where it needs them (anything but short printable
// ASCII), folded to stay within the line limit. Control characters become spaces first, so
// nothing a caller passes can end the header line.
std::string encode_header_text(const std::string& text);

// Quoted-printable body with CRLF line breaks; lines stay within 76 characters.
std::string quoted_printable(const std::string& text);

// "Thu, 17 Dec 2026 13:40:00 +0000", independent of the locale.
std::string rfc5322_date(std::time_t at);

// The whole message as it goes to the relay: headers, a blank line and the quoted-printable
// UTF-8 text, all lines ending in CRLF (dot-stuffing is the SMTP client's job).
// `unique` becomes the left part of the Message-ID. Throws std::invalid_argument when `to`
// is not a plain address.
std::string build_mail_message(const Mailbox& from, const std::string& to,
                               const std::string& subject, const std::string& body,
                               std::time_t date, const std::string& unique);

}  // namespace tessaro::gateway
