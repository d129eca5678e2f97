/*
 * Checks, normalises, reads and writes the setting that says which backend to use. Reading and
 * writing share the same validation, so a remote setting that couldn't be saved isn't accepted
 * from the file either. Results that fail validation on reading become the local default plus a
 * reason. The store at the end keeps the setting in memory behind a mutex and refreshes it from
 * the file after a save.
 */
#include "host/connection/connection_setting.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/connection/key_pin.h"
#include "host/system/private_file.h"

namespace tessaro::host {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct UrlParts {
    std::string scheme, host, port;
};

std::optional<UrlParts> split_url(std::string_view url) {
    // scheme://host[:port][/] — no user, path, query or fragment: a base address only.
    static const std::regex form(
        R"(^([A-Za-z][A-Za-z0-9+.\-]*)://([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?/?$)");
    std::cmatch m;
    // The view need not end in a null character, and the matches point into this copy, so it must
    // live until the parts are built.
    const std::string text(url);
    if (!std::regex_match(text.c_str(), m, form)) return std::nullopt;
    return UrlParts{lower(m[1].str()), lower(m[2].str()), m[3].str()};
}

// Expects the host as split_url returns it: in lower case, with an IPv6 address still in its
// brackets.
bool is_loopback(const std::string& host) {
    static const std::regex v4(R"(^127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$)");
    return host == "localhost" || host == "[::1]" || std::regex_match(host, v4);
}

}  // namespace

std::optional<std::string> remote_url_problem(std::string_view url) {
    if (url.empty()) return "Bitte gib die Adresse des Servers ein.";
    const auto parts = split_url(url);
    if (!parts) return "Die Adresse ist ungültig. Beispiel: https://tessaro.example.org";
    if (!parts->port.empty()) {
        // The pattern allows at most five digits, so stoi can't overflow; 0 and 99999 get this far
        // and are refused by the range.
        const int port = std::stoi(parts->port);
        if (port < 1 || port > 65535) return "Die Adresse enthält einen ungültigen Port.";
    }
    if (parts->scheme == "https") return std::nullopt;
    if (parts->scheme == "http" && is_loopback(parts->host)) return std::nullopt;
    if (parts->scheme == "http")
        return "Die Adresse muss mit https:// beginnen (http:// nur für diesen Rechner).";
    return "Die Adresse muss mit https:// beginnen.";
}

std::string normalized_url(std::string_view url) {
    const auto parts = split_url(url);
    if (!parts) return std::string(url);
    return parts->scheme + "://" + parts->host + (parts->port.empty() ? "" : ":" + parts->port);
}

// The first problem found is the one reported, in the order address, key, pin. A local connection
// passes whatever its other fields hold.
std::optional<std::string> connection_problem(const Connection& connection) {
    if (connection.mode == Connection::Mode::local) return std::nullopt;
    if (auto problem = remote_url_problem(connection.url)) return problem;
    if (connection.key.empty()) return "Bitte gib den Schlüssel (publishable key) ein.";
    // Allows 0x21 to 0x7e, so spaces, line breaks and non-ASCII bytes are refused; the health
    // probe sends the key as a header value.
    const bool printable = std::all_of(connection.key.begin(), connection.key.end(),
                                       [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    if (!printable) return "Der Schlüssel enthält ungültige Zeichen.";
    if (connection.pin.empty()) return std::nullopt;
    if (auto problem = key_pin_problem(connection.pin)) return problem;
    if (!normalized_url(connection.url).starts_with("https://"))
        return "Ein Server mit Schlüssel-Pin muss mit https:// erreichbar sein.";
    return std::nullopt;
}

// `read` starts out as the local default, so each early return falls back to local, with or
// without a problem text.
ConnectionRead parse_connection(std::string_view text) {
    ConnectionRead read;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    // Unparsable text yields a discarded value instead of an exception, and it fails the object
    // test here.
    if (!json.is_object() || !json.contains("mode") || !json["mode"].is_string()) {
        read.problem = "Verbindungseinstellung ist unlesbar";
        return read;
    }
    const auto mode = json["mode"].get<std::string>();
    if (mode == "local") return read;
    if (mode != "remote") {
        read.problem = "Verbindungseinstellung nennt eine unbekannte Art: " + mode;
        return read;
    }
    // A field of another type reads as missing (the file may have been edited by hand).
    const auto field = [&json](const char* name) {
        const auto it = json.find(name);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    Connection remote{Connection::Mode::remote, field("url"), field("key"), field("pin")};
    if (auto problem = connection_problem(remote)) {
        read.problem = *problem;
        return read;
    }
    remote.url = normalized_url(remote.url);
    read.connection = remote;
    return read;
}

nlohmann::ordered_json connection_json(const Connection& connection) {
    const bool local = connection.mode == Connection::Mode::local;
    nlohmann::ordered_json json{
        {"mode", local ? "local" : "remote"}, {"url", connection.url}, {"key", connection.key}};
    // Only a paired server has a pin; the others keep the form they always had.
    if (!local && !connection.pin.empty()) json["pin"] = connection.pin;
    return json;
}

std::string serialize_connection(const Connection& connection) {
    auto stored = connection;
    if (stored.mode == Connection::Mode::remote) stored.url = normalized_url(stored.url);
    auto json = connection_json(stored);
    // The pin needs no erasing, since connection_json leaves it out for a local connection.
    if (stored.mode == Connection::Mode::local) {
        json.erase("url");
        json.erase("key");
    }
    return json.dump(2) + "\n";
}

std::filesystem::path connection_file(const std::filesystem::path& config_home) {
    return config_home / "com.veska.tessaro" / "connection.json";
}

ConnectionRead read_connection(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};  // no setting yet: the program's own backend
    std::stringstream text;
    text << in.rdbuf();
    return parse_connection(text.str());
}

// Nothing touches the disk until the connection is valid, so a refused entry leaves the stored
// setting as it was.
std::string write_connection(const std::filesystem::path& file, const Connection& connection) {
    if (auto problem = connection_problem(connection)) return *problem;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return "Einstellungsordner kann nicht angelegt werden: " + ec.message();
    if (!replace_private_file(file, serialize_connection(connection)))
        return "Einstellung kann nicht gespeichert werden.";
    return "";
}

// No lock is needed while the object is being built. `problem_` is set only here, so it describes
// the read at start and not a later save.
ConnectionStore::ConnectionStore(std::filesystem::path file) : file_(std::move(file)) {
    auto read = read_connection(file_);
    setting_ = std::move(read.connection);
    problem_ = std::move(read.problem);
}

// Returns a copy made under the lock, so the caller's value stays the same when another thread
// saves.
Connection ConnectionStore::setting() const {
    std::lock_guard lock(mutex_);
    return setting_;
}

std::string ConnectionStore::save(const Connection& connection) {
    if (auto problem = write_connection(file_, connection); !problem.empty()) return problem;
    // Reading the file back puts the normalised form into memory, for example without the trailing
    // slash the user typed. The file work comes before the lock, so readers wait only for the
    // move.
    auto stored = read_connection(file_).connection;
    std::lock_guard lock(mutex_);
    setting_ = std::move(stored);
    return "";
}

}  // namespace tessaro::host
