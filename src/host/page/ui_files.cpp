#include "host/page/ui_files.h"

#include <map>

namespace tessaro::host {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Whatever the rules above let through, the file must still lie in the build folder once
// both paths are spelled out.
bool lies_inside(const std::filesystem::path& root, const std::filesystem::path& file) {
    const auto base = root.lexically_normal();
    const auto inside = file.lexically_normal().lexically_relative(base);
    return !inside.empty() && !inside.has_root_name() && !inside.has_root_directory() &&
           *inside.begin() != "..";
}

}  // namespace

std::string mime_type_for(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> types{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".wasm", "application/wasm"},
    };
    const auto it = types.find(file.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<UiFile> resolve_ui_file(const std::filesystem::path& root,
                                      std::string_view request_path) {
    if (const auto q = request_path.find_first_of("?#"); q != std::string_view::npos)
        request_path = request_path.substr(0, q);
    const auto decoded = percent_decode(request_path);
    if (!decoded) return std::nullopt;

    std::filesystem::path relative;
    size_t start = 0;
    const std::string& p = *decoded;
    while (start <= p.size()) {
        const auto end = std::min(p.find('/', start), p.size());
        const auto part = p.substr(start, end - start);
        // On Windows a colon makes a drive ("C:..") or a stream, and a backslash a separator
        // of its own: neither belongs in a name of the UI build.
        if (part == ".." || part.find_first_of(std::string_view(":\\\0", 3)) != std::string::npos)
            return std::nullopt;
        if (!part.empty() && part != ".") relative /= part;
        start = end + 1;
    }
    if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;

    std::error_code ec;
    auto candidate = root / relative;
    if (relative.empty() || !std::filesystem::is_regular_file(candidate, ec))
        candidate = root / "index.html";
    if (!std::filesystem::is_regular_file(candidate, ec) || !lies_inside(root, candidate))
        return std::nullopt;
    return UiFile{candidate, mime_type_for(candidate)};
}

}  // namespace tessaro::host
