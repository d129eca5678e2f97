// The browser-window shell's system seam on Linux.
#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <glib.h>

#include "shell/browser/system_seam.h"

extern char** environ;

namespace tessaro::shell::browser {
namespace {

std::optional<std::filesystem::path> on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (dir.empty()) continue;
        const auto candidate = std::filesystem::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            std::string& why_not) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The browser gets only the standard streams. Asio's sockets are inheritable, and a
    // browser holding the host's listening socket would keep the port from the next start
    // after a crash, moving the page to another origin without its signed-in session.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        why_not = program.string() + " konnte nicht gestartet werden: " + std::strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace

std::optional<std::filesystem::path> find_browser() {
    if (const char* chosen = std::getenv("TESSARO_BROWSER"); chosen && *chosen) {
        if (access(chosen, X_OK) == 0) return std::filesystem::path(chosen);
        return on_path(chosen);
    }
    for (const char* name : {"chromium", "google-chrome", "google-chrome-stable",
                             "chromium-browser", "microsoft-edge"})
        if (auto found = on_path(name)) return found;
    return std::nullopt;
}

namespace {

class PosixProcess final : public Process {
public:
    explicit PosixProcess(pid_t pid) : pid_(pid) {}

    void wait() override {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ended_.store(true);
    }

    // Once reaped, the number may belong to another program: never signal it then.
    void terminate() override {
        if (!ended_.load()) kill(pid_, SIGTERM);
    }

private:
    pid_t pid_;
    std::atomic<bool> ended_{false};
};

}  // namespace

std::unique_ptr<Process> start_process(const std::filesystem::path& program,
                                       const std::vector<std::string>& args, std::string& why_not) {
    const pid_t pid = spawn(program, args, why_not);
    if (pid < 0) return nullptr;
    return std::make_unique<PosixProcess>(pid);
}

void open_with_system(const std::string& url) {
    std::string why_not;
    const pid_t pid = spawn("xdg-open", {url}, why_not);
    if (pid < 0) return;
    // Reap it when it is done, without holding anyone up.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const auto got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Keine Zufallsquelle verfügbar");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    gchar* digest = g_compute_hmac_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
        reinterpret_cast<const guchar*>(message.data()), message.size());
    std::string hex = digest ? digest : "";
    g_free(digest);
    return hex;
}

bool write_private_file(const std::filesystem::path& file, std::string_view content,
                        std::string& why_not) {
    const auto folder = file.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why_not =
            "Ordner " + folder.string() + " kann nicht angelegt werden: " + std::strerror(errno);
        return false;
    }
    // A folder someone else made (or a link to one) could let them read along.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() ||
        ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)) {
        why_not = "Ordner " + folder.string() + " gehört nicht dir oder ist nicht geschützt";
        return false;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why_not = file.string() + " kann nicht angelegt werden: " + std::strerror(errno);
        return false;
    }
    // The umask may only take bits away; this keeps exactly the owner's.
    bool written = ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; written && done < content.size();) {
        const auto got = ::write(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        written = got > 0;
        if (written) done += static_cast<std::size_t>(got);
    }
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(file.c_str());
        why_not = file.string() + " kann nicht geschrieben werden";
    }
    return written;
}

}  // namespace tessaro::shell::browser
