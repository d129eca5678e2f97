#include "host/browser_window/launch_page.h"

namespace tessaro::host {
namespace {

constexpr std::string_view kPrefix = "launch-";
constexpr std::string_view kSuffix = ".html";

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::filesystem::path launch_folder(const std::filesystem::path& data_dir) {
    return data_dir / "browser-launch";
}

std::string launch_file_name(std::string_view random_hex) {
    return std::string(kPrefix) + std::string(random_hex) + std::string(kSuffix);
}

bool is_launch_file_name(std::string_view name) {
    if (name.size() <= kPrefix.size() + kSuffix.size()) return false;
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
    const auto middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    for (char c : middle)
        if (!is_hex_digit(c)) return false;
    return true;
}

std::string launch_page(std::string_view address) {
    // The address is our own, but it goes into a script as a JSON-style string all
    // the same: no quote, backslash or "<" of it can end the string or the element.
    std::string quoted = "\"";
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || byte < 0x20) {
            static const char* digits = "0123456789abcdef";
            quoted += "\\u00";
            quoted += digits[byte >> 4];
            quoted += digits[byte & 15];
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" "
           "content=\"no-referrer\"><title>Tessaro</title><script>location.replace(" +
           quoted + ");</script>\n";
}

std::string file_url(std::string_view generic_path) {
    static const char* digits = "0123456789ABCDEF";
    std::string url = "file://";
    // A drive path ("C:/...") gets the slash a Unix path brings along.
    if (generic_path.empty() || generic_path.front() != '/') url += '/';
    for (std::size_t i = 0; i < generic_path.size(); ++i) {
        const auto c = static_cast<unsigned char>(generic_path[i]);
        const bool drive_colon = i == 1 && c == ':';
        if (is_unreserved(c) || c == '/' || drive_colon) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

}  // namespace tessaro::host
