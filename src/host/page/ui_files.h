#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::host {

struct UiFile {
    std::filesystem::path path;
    std::string mime_type;
};

// Maps a request path of the app scheme onto a file of the UI build. Paths
// that name no file fall back to index.html so client-side routes survive a
// reload; paths that try to leave the build folder get nothing.
std::optional<UiFile> resolve_ui_file(const std::filesystem::path& root,
                                      std::string_view request_path);

std::string mime_type_for(const std::filesystem::path& file);

}  // namespace tessaro::host
