#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaro::host {

// Paths and UTF-8 text without the system's narrow code page in between: on Windows a
// plain std::string path would go through the ANSI code page and lose "ä" in a user's name.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The same with "/" between the parts, as file:// addresses want them.
inline std::string generic_path_to_utf8(const std::filesystem::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tessaro::host
