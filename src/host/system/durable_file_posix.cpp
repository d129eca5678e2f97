#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/system/durable_file.h"

namespace tessaro::host {
namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool append_durably(const std::filesystem::path& file, std::string_view text) {
    std::error_code missing;
    const bool created = !std::filesystem::exists(file, missing);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write_all(fd, text);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced) return false;
    if (created) {
        const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return false;
        const bool dir_synced = ::fsync(dir) == 0;
        ::close(dir);
        return dir_synced;
    }
    return true;
}

}  // namespace tessaro::host
