#pragma once

#include <filesystem>
#include <string_view>

namespace tessaro::host {

// Appends `text` to `file` (created readable by its owner only) and waits until the system
// says it is on the disk, so a power cut right after the call keeps it. A new file's folder
// entry is synced too. False when it could not be written or synced.
bool append_durably(const std::filesystem::path& file, std::string_view text);

}  // namespace tessaro::host
