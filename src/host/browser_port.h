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

}  // namespace tessaro::host
