#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tessaro::host {

// A page-suggested file name reduced to a plain name: no folders, no control
// characters, never empty, never "." or "..".
std::string safe_download_name(std::string_view suggested);

// The first free path in `folder` for `name`: "liste.csv", then "liste (1).csv", ...
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace tessaro::host
