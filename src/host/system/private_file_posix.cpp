/*
 * Replaces a file in one step: the content goes to a sibling ending in .tmp, which is then renamed
 * over the target.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/system/private_file.h"

namespace tessaro::host {

bool replace_private_file(const std::filesystem::path& file, std::string_view content) {
    const auto temp = file.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const bool written =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // Flushed before the rename, so the target is not swapped for content that has yet to reach
    // the disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tessaro::host
