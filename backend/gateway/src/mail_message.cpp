/*
 * Builds complete mail messages and parses the mailboxes they are sent from. Header values first
 * lose their control characters and then go out either as plain ASCII or as base64 encoded words,
 * while the body is converted line by line to quoted-printable. build_mail_message checks the
 * addresses and the Message-ID part, which it inserts unencoded, before it joins the pieces. The
 * functions work on their arguments alone and keep no state between calls.
 */
#include "mail_message.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "auth_rules.h"

namespace tessaro::gateway {
namespace {

// 39 bytes are 52 base64 characters, so a word is 64 characters long and a header line
// such as "Subject: " plus one word stays within 76.
constexpr size_t kBytesPerWord = 39;
// "Subject: " plus this much printable ASCII still fits the recommended 78 characters.
constexpr size_t kPlainHeaderText = 66;
constexpr size_t kQuotedPrintableLine = 76;

// Takes unsigned char because plain char may be signed: UTF-8 bytes from 0x80 up would then be
// negative and count as control characters.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_printable_ascii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Three bytes form a 24-bit number that is cut into four 6-bit indexes. A remainder of one or two
// bytes is padded with "=": for "A" (0x41) v is 0x410000, both indexes are 16, and the result is
// "QQ==".
std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Quoted-printable wants upper-case hex digits; "=" (0x3D) becomes "=3D".
std::string hex_escape(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string{'=', kHex[c >> 4], kHex[c & 15]};
}

// Replaces byte for byte, so CRLF turns into two spaces and the length stays the same. Bytes from
// 0x80 up are left alone, which keeps UTF-8 intact.
std::string without_controls(std::string text) {
    for (char& c : text)
        if (is_control(static_cast<unsigned char>(c))) c = ' ';
    return text;
}

// Splits the text into words of at most 39 bytes, joined by a line break and a space; readers drop
// that gap between neighbouring encoded words. With 38 ASCII letters followed by "ü" (two bytes),
// the cut at 39 would fall inside the "ü", so it moves back to 38 and the second word holds the
// "ü". The test against start + 1 keeps at least one byte per word, so the loop ends even on text
// made of continuation bytes.
std::string encoded_words(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + kBytesPerWord);
        // A character's UTF-8 bytes stay in one word: back off from continuation bytes.
        while (end < text.size() && end > start + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

std::string format_mailbox(const Mailbox& box) {
    if (box.name.empty()) return box.address;
    const std::string name = without_controls(box.name);
    // A name containing "=?" is encoded even when it is ASCII, as a reader could otherwise take it
    // for an encoded word.
    if (is_printable_ascii(name) && name.find("=?") == std::string::npos) {
        std::string quoted = "\"";
        for (char c : name) {
            // Inside the quotes a bare quote would end the name early, and a bare backslash would
            // swallow the character after it.
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return quoted + "\" <" + box.address + ">";
    }
    return encoded_words(name) + " <" + box.address + ">";
}

// Refuses "@", ">", spaces and line breaks, which would break the Message-ID or its header line.
bool is_message_id_part(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

}  // namespace

// The comparison with the trimmed text refuses surrounding blanks, whatever normalize_email makes
// of them.
bool is_plain_address(const std::string& address) {
    return !address.empty() && trimmed(address) == address && normalize_email(address).has_value();
}

std::optional<Mailbox> parse_mailbox(const std::string& text) {
    const std::string whole = trimmed(text);
    Mailbox box;
    const size_t open = whole.rfind('<');
    if (open != std::string::npos && !whole.empty() && whole.back() == '>') {
        box.address = whole.substr(open + 1, whole.size() - open - 2);
        box.name = trimmed(whole.substr(0, open));
        if (box.name.size() >= 2 && box.name.front() == '"' && box.name.back() == '"')
            box.name = box.name.substr(1, box.name.size() - 2);
    } else {
        box.address = whole;
    }
    for (unsigned char c : box.name)
        if (is_control(c) || c == '<' || c == '>') return std::nullopt;
    if (!is_plain_address(box.address)) return std::nullopt;
    return box;
}

std::string encode_header_text(const std::string& text) {
    const std::string clean = without_controls(text);
    if (is_printable_ascii(clean) && clean.size() <= kPlainHeaderText &&
        clean.find("=?") == std::string::npos)
        return clean;
    return encoded_words(clean);
}

// Each input line is encoded on its own, with LF and CRLF both accepted as its end. "=" and
// non-ASCII bytes are escaped, as is a blank at the end of a line, where transport might strip it.
// Escapes are added as whole pieces, so a soft break cannot split one.
std::string quoted_printable(const std::string& text) {
    std::string out;
    size_t start = 0;
    // start equals the size after a trailing newline; that last pass sees an empty line and leaves
    // the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t width = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            const bool literal =
                (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            const std::string piece =
                literal ? std::string(1, static_cast<char>(c)) : hex_escape(c);
            // Room for the soft break's "=" at the end of a wrapped line.
            if (width + piece.size() > kQuotedPrintableLine - 1) {
                out += "=\r\n";
                width = 0;
            }
            out += piece;
            width += piece.size();
        }
        if (end == text.size()) break;
        out += "\r\n";
        start = end + 1;
    }
    // Text without a final newline gets one here, and an empty body becomes a single CRLF.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

// Uses its own name tables because strftime would take the names from the locale. tm_mon counts
// from 0 and tm_year from 1900, so 2026 arrives as 126.
std::string rfc5322_date(std::time_t at) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&at, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

std::string build_mail_message(const Mailbox& from, const std::string& to,
                               const std::string& subject, const std::string& body,
                               std::time_t date, const std::string& unique) {
    if (!is_plain_address(to)) throw std::invalid_argument("recipient is not a plain address");
    if (!is_plain_address(from.address))
        throw std::invalid_argument("sender is not a plain address");
    if (!is_message_id_part(unique)) throw std::invalid_argument("bad Message-ID part");
    const std::string domain = from.address.substr(from.address.rfind('@') + 1);
    std::string m;
    m += "Date: " + rfc5322_date(date) + "\r\n";
    m += "From: " + format_mailbox(from) + "\r\n";
    m += "To: " + to + "\r\n";
    m += "Subject: " + encode_header_text(subject) + "\r\n";
    m += "Message-ID: <" + unique + "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    // Vacation replies and other robots leave automatic messages alone (RFC 3834).
    m += "Auto-Submitted: auto-generated\r\n";
    // The empty line ends the headers; whatever follows it is body.
    m += "\r\n";
    m += quoted_printable(body);
    return m;
}

}  // namespace tessaro::gateway
