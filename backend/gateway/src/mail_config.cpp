/*
 * Reads the mail settings, a key=value text, and turns them into a checked MailConfig. Loading
 * fetches the file and hands its text to the parser, which first collects the pairs in a map and
 * then validates them setting by setting. The security check relies on the host being settled
 * before it, and the password file is opened last. Problems found here are thrown as
 * std::invalid_argument with a German message, so a caller gets a complete configuration or none.
 */
#include "mail_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tessaro::gateway {
namespace {

// Applies to the settings file and the password file alike.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string quoted(const std::string& key) { return "„" + key + "“"; }

[[noreturn]] void refuse(const std::string& key, const std::string& problem) {
    throw std::invalid_argument("Mail-Einstellung " + quoted(key) + " " + problem);
}

// Without brackets; empty when `host` is not an IPv6 literal.
std::string ipv6_literal(const std::string& host) {
    // Brackets are dropped before parsing, so "[::1]" and "::1" both give "::1".
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    in6_addr address{};
    return ::inet_pton(AF_INET6, bare.c_str(), &address) == 1 ? bare : "";
}

bool is_host_name(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    // The <= lets a trailing dot be noticed: for "mail." the second round starts at 5, finds an
    // empty label and refuses the name.
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string::npos) end = host.size();
        const std::string label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-') return false;
        if (end == host.size()) break;
        start = end + 1;
    }
    return true;
}

bool has_control(const std::string& text) {
    // Unsigned on purpose: as negative chars, the bytes of UTF-8 umlauts would count as below
    // 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Asks for one byte more than allowed, so a file over the limit comes back with 65537 bytes
    // and the caller can tell it from one that just fits.
    std::string content(kMaxFileBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer sets eof and fail, which is normal here; bad alone means a
    // read error.
    if (in.bad()) return std::nullopt;
    content.resize(static_cast<size_t>(in.gcount()));
    return content;
}

std::string read_password(const std::string& path, const FileReader& read_file) {
    const auto content = read_file(path);
    if (!content) refuse("password_file", "nennt die Datei " + path + ", die nicht lesbar ist.");
    if (content->size() > kMaxFileBytes)
        refuse("password_file", "nennt die Datei " + path + ", die zu groß für ein Passwort ist.");
    std::string password = *content;
    // Editors tend to end a file with a newline, so "geheim\r\n" yields "geheim". Spaces stay, as
    // they may belong to the password.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    if (password.empty()) refuse("password_file", "nennt die Datei " + path + ", die leer ist.");
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        refuse("password_file", "nennt die Datei " + path +
                                    ", die mehr als eine Zeile enthält (erwartet: nur das "
                                    "Passwort).");
    return password;
}

}  // namespace

// Judges the text alone and resolves no names, so apart from localhost a host name gives false,
// even if it points to this machine.
bool is_loopback_host(const std::string& host) {
    if (lower(host) == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    const std::string v6 = ipv6_literal(host);
    if (v6.empty()) return false;
    in6_addr address{};
    ::inet_pton(AF_INET6, v6.c_str(), &address);
    if (IN6_IS_ADDR_LOOPBACK(&address)) return true;
    return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
}

bool is_valid_host(const std::string& host) {
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 || !ipv6_literal(host).empty() ||
           is_host_name(host);
}

MailConfig parse_mail_config(const std::string& text, const FileReader& read_file) {
    static const char* const kKeys[] = {"host", "port",          "security",
                                        "user", "password_file", "sender"};
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A comment takes the whole line or starts after a blank, as in "port=587  # TLS".
        for (size_t hash = line.find('#'); hash != std::string::npos;
             hash = line.find('#', hash + 1)) {
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.erase(hash);
                break;
            }
        }
        // Trimming after the comment is cut also removes the '\r' of Windows line ends and leaves
        // pure comment lines empty.
        line = trimmed(line);
        if (line.empty()) continue;
        // The first '=' separates, so a value may contain further ones.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw std::invalid_argument("Mail-Einstellungen, Zeile " + std::to_string(number) +
                                        ": erwartet wird key=value.");
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        // Unknown keys stop the parsing, so a misspelt setting is reported with its line instead
        // of being ignored.
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
            throw std::invalid_argument("Unbekannte Mail-Einstellung " + quoted(key) +
                                        " in Zeile " + std::to_string(number) + ".");
        if (values.count(key)) refuse(key, "steht mehrfach in der Datei.");
        // An empty value is not stored, so "user=" reads the same as no user line at all.
        if (!value.empty()) values[key] = value;
    }
    const auto value = [&](const std::string& key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    const auto required = [&](const std::string& key) {
        const std::string v = value(key);
        if (v.empty()) refuse(key, "fehlt.");
        return v;
    };

    MailConfig config;
    config.host = required("host");
    if (!is_valid_host(config.host))
        refuse("host", "ist weder ein Rechnername noch eine IP-Adresse.");
    // Stores an IPv6 host without its brackets.
    const std::string v6 = ipv6_literal(config.host);
    if (!v6.empty()) config.host = v6;

    const std::string port = required("port");
    // Length and digits are checked before std::stoi, which therefore cannot throw: at most 99999
    // reaches it, and the range test refuses that.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
        refuse("port", "ist keine Zahl zwischen 1 und 65535.");
    config.port = std::stoi(port);

    const std::string security = lower(required("security"));
    if (security == "starttls") {
        config.security = MailSecurity::StartTls;
    } else if (security == "tls") {
        config.security = MailSecurity::Tls;
    } else if (security == "none") {
        // Unencrypted mail is accepted for loopback hosts only, because the password and messages
        // would otherwise cross the network in the clear.
        if (!is_loopback_host(config.host))
            refuse("security",
                   "ist none, aber der Mail-Server " + config.host +
                       " ist nicht dieser Rechner: Passwort und Nachrichten gingen "
                       "unverschlüsselt durchs Netz. Nimm starttls oder tls (none nur für "
                       "127.0.0.1, ::1 oder localhost).");
        config.security = MailSecurity::None;
    } else {
        refuse("security", "muss starttls, tls oder none sein.");
    }

    const auto sender = parse_mailbox(required("sender"));
    if (!sender)
        refuse("sender",
               "ist keine gültige Absenderadresse (name@example.de oder "
               "Name <name@example.de>).");
    config.sender = *sender;

    config.user = value("user");
    const std::string password_file = value("password_file");
    if (!config.user.empty() && (has_control(config.user) || config.user.size() > 256))
        refuse("user", "enthält ungültige Zeichen.");
    // User and password file come as a pair: either both are set or neither, and the latter leaves
    // the password at its default.
    if (!config.user.empty() && password_file.empty())
        refuse("password_file", "fehlt; zu „user“ gehört ein Passwort.");
    if (config.user.empty() && !password_file.empty())
        refuse("user", "fehlt; „password_file“ braucht einen Benutzer.");
    if (!password_file.empty()) config.password = read_password(password_file, read_file);
    return config;
}

MailConfig load_mail_config(const std::string& path) {
    const auto text = read_small_file(path);
    if (!text)
        throw std::invalid_argument("Die Datei mit den Mail-Einstellungen (" + path +
                                    ") ist nicht lesbar.");
    if (text->size() > kMaxFileBytes)
        throw std::invalid_argument("Die Datei mit den Mail-Einstellungen (" + path +
                                    ") ist zu groß.");
    // The same bounded reader serves the password file, so a relative password_file is resolved
    // from the working directory, not from the folder of the settings.
    return parse_mail_config(*text, read_small_file);
}

}  // namespace tessaro::gateway
