#include "mail_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tessaro::gateway {

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

bool write_mail_status(const std::string& path, std::chrono::system_clock::time_point at,
                       const std::optional<std::string>& failure) {
    nlohmann::json status = {{"ok", !failure}, {"at", utc_timestamp(at)}};
    if (failure) status["message"] = *failure;
    const std::string content =
        status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    // A temporary name of its own: several gateways may share one data folder.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // Read by the server's status command, which need not run as the gateway's user; the
    // file holds no secret.
    bool ok = ::fchmod(fd, 0644) == 0 &&
              ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace tessaro::gateway
