#include "host/browser_window/browser_port.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaro::host {

std::vector<unsigned short> browser_port_candidates(std::optional<unsigned short> remembered,
                                                    unsigned short preferred) {
    std::vector<unsigned short> ports;
    if (remembered) ports.push_back(*remembered);
    for (unsigned n = 0; n <= kBrowserPortFallbacks && preferred + n <= 65535u; ++n) {
        const auto port = static_cast<unsigned short>(preferred + n);
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
    return ports;
}

std::optional<unsigned short> parse_port(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1024 || value > 65535) return std::nullopt;
    return static_cast<unsigned short>(value);
}

std::string browser_origins(const std::vector<unsigned short>& ports) {
    std::string origins;
    for (const auto port : ports)
        for (const char* name : {"127.0.0.1", "localhost"}) {
            if (!origins.empty()) origins += ',';
            origins.append("http://").append(name).append(":").append(std::to_string(port));
        }
    return origins;
}

std::filesystem::path browser_port_file(const std::filesystem::path& data_dir) {
    return data_dir / "browser-port";
}

std::optional<unsigned short> read_browser_port(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return parse_port(text.str());
}

void write_browser_port(const std::filesystem::path& file, unsigned short port) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::trunc) << port << '\n';
}

std::filesystem::path browser_secret_file(const std::filesystem::path& data_dir) {
    return data_dir / "browser-secret";
}

std::optional<std::string> parse_browser_secret(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.size() != 64) return std::nullopt;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> read_browser_secret(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(128, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse_browser_secret(text);
}

std::string port_taken_notice(unsigned short taken, unsigned short used) {
    return "Der gewohnte Port " + std::to_string(taken) +
           " des Programmfensters ist von einem anderen Programm belegt. Tessaro nutzt jetzt "
           "Port " +
           std::to_string(used) + "; falls du hier nicht angemeldet bist, melde dich bitte neu an.";
}

}  // namespace tessaro::host
