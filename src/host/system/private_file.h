#pragma once

#include <filesystem>
#include <string_view>

namespace tessaro::host {

// Replaces `file` with `content` in a single step (a crash leaves the old or the new file,
// never half of one), readable by its owner only: mode 0600 on Linux; on Windows the
// file lives in the user's own profile, whose access list admits the user alone.
// False when it could not be written; the old file then stays as it was.
bool replace_private_file(const std::filesystem::path& file, std::string_view content);

}  // namespace tessaro::host
