#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaro::host {

// Which backend the window talks to: the program's own on this computer, or a
// server (a hosted project or a shared Tessaro server) given by address and key.
struct Connection {
    enum class Mode { local, remote };
    Mode mode = Mode::local;
    std::string url;  // remote only: the base address without trailing slash
    std::string key;  // remote only: the publishable key
    // remote only: the server's key pin ("sha256/…") from its pairing text; empty for a
    // server whose certificate the system trusts
    std::string pin{};

    bool operator==(const Connection&) const = default;
};

// What reading the setting found. A missing file means the default (local);
// a broken one also falls back to local, with `problem` saying why.
struct ConnectionRead {
    Connection connection;
    std::string problem;
};

// German reason why a server address cannot be used, or nullopt. Only https
// is accepted, except for loopback addresses, whose traffic never leaves the
// computer. Also normalises the address (lower-case scheme, no trailing slash).
std::optional<std::string> remote_url_problem(std::string_view url);
std::string normalized_url(std::string_view url);

// Validates a connection as the user entered it; nullopt when it can be saved.
std::optional<std::string> connection_problem(const Connection& connection);

ConnectionRead parse_connection(std::string_view text);
// The one JSON form of a connection, as the page and the settings file see it.
nlohmann::ordered_json connection_json(const Connection& connection);
// The settings file's text: a local setting keeps no address or key.
std::string serialize_connection(const Connection& connection);

// $XDG_CONFIG_HOME/com.veska.tessaro/connection.json
std::filesystem::path connection_file(const std::filesystem::path& config_home);

ConnectionRead read_connection(const std::filesystem::path& file);
// Writes the setting readable only by its owner (it holds the key), replacing
// the old one in a single step. Returns a German error text or "".
std::string write_connection(const std::filesystem::path& file, const Connection& connection);

// The setting as a running program holds it: read once at start, replaced by a save, asked
// from any thread.
class ConnectionStore {
public:
    // Reads the file; `problem()` tells why a broken one fell back to local.
    explicit ConnectionStore(std::filesystem::path file);

    const std::string& problem() const { return problem_; }
    Connection setting() const;
    // Writes the file and takes the setting as stored. Returns a German error text or "".
    std::string save(const Connection& connection);

private:
    std::filesystem::path file_;
    std::string problem_;
    mutable std::mutex mutex_;
    Connection setting_;
};

}  // namespace tessaro::host
