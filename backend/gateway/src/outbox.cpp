/*
 * Stores every outgoing message as a text file of its own in the outbox folder and reports the
 * path as one JSON line on standard output. The caller gets the path back, or an exception when
 * the file could not be created or written in full.
 */
#include "outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "secrets.h"

namespace tessaro::gateway {

std::string Outbox::send(const std::string& kind, const std::string& to, const std::string& subject,
                         const std::string& text) {
    // One send at a time, so folder creation, file and log line of two messages do not interleave.
    std::lock_guard lock(mutex_);
    ::mkdir(folder_.c_str(), 0700);
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    // The UTC time comes first, so names sort by second, and the random part separates two
    // messages of one kind within the same second.
    const std::string path = folder_ + "/" + stamp + "-" + kind + "-" + random_token(6) + ".txt";
    const std::string content = "An: " + to + "\nBetreff: " + subject + "\n\n" + text + "\n";
    // O_EXCL refuses an existing name instead of overwriting it, and 0600 keeps the text readable
    // by the owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("outbox not writable");
    const bool ok =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("outbox not writable");
    std::cout << R"({"event":"outbox","kind":")" << kind << R"(","file":")" << path << "\"}"
              << std::endl;
    return path;
}

}  // namespace tessaro::gateway
