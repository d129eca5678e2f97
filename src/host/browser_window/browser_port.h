#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::host {

// The browser window's page lives at http://127.0.0.1:PORT, and the browser keeps its
// stored session per origin: the port stays the same from start to start, so the
// user stays signed in. A port some other program holds moves us to the next few.
inline constexpr unsigned short kDefaultBrowserPort = 47615;
inline constexpr unsigned short kBrowserPortFallbacks = 9;

// The ports to try in order: the remembered one, then the default and its fallbacks.
std::vector<unsigned short> browser_port_candidates(std::optional<unsigned short> remembered,
                                                    unsigned short preferred = kDefaultBrowserPort);

// The remembered port as the file holds it; nullopt for anything but a plain number
// of a user port.
std::optional<unsigned short> parse_port(std::string_view text);

// The page origins of those ports, comma-separated, as the backend's CORS rule takes
// them: the backend answers the browser window at whichever of them it ends up on.
std::string browser_origins(const std::vector<unsigned short>& ports);

// <data folder>/browser-port
std::filesystem::path browser_port_file(const std::filesystem::path& data_dir);
std::optional<unsigned short> read_browser_port(const std::filesystem::path& file);
void write_browser_port(const std::filesystem::path& file, unsigned short port);

// What the host and a second start both know and nobody else can read: a fresh random
// secret per running host in an owner-only file beside the remembered port.
// <data folder>/browser-secret
std::filesystem::path browser_secret_file(const std::filesystem::path& data_dir);
// The secret as the file holds it; nullopt for anything but 64 hex digits.
std::optional<std::string> parse_browser_secret(std::string_view text);
std::optional<std::string> read_browser_secret(const std::filesystem::path& file);

// Told on the console and in the window when another program holds the remembered port:
// the window's origin changes with the port, and with it its stored sign-in.
std::string port_taken_notice(unsigned short taken, unsigned short used);

}  // namespace tessaro::host
