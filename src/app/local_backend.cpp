#include "app/local_backend.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "app/tool_run.h"
#include "host/connection/connection_probe.h"
#include "host/connection/local_backend_plan.h"

namespace tessaro::app {
namespace {

constexpr int kPreferredPort = 54321;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> read_env_file(const std::filesystem::path& path) {
    std::map<std::string, std::string> values;
    std::istringstream lines(read_text(path));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// A recorded pid counts only while it is still our own program, not an
// unrelated process that got the number after a crash.
bool our_process_alive(const std::filesystem::path& pid_file, const char* name) {
    const auto text = read_text(pid_file);
    if (text.empty()) return false;
    const int pid = std::atoi(text.c_str());
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    auto cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    for (auto& c : cmdline)
        if (c == '\0') c = ' ';
    return cmdline.find(name) != std::string::npos;
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The backend another instance started counts once its gateway answers on loopback.
bool answers_health(const std::string& url, const std::string& key) {
    if (url.empty()) return false;
    const auto facts =
        host::probe_health({host::Connection::Mode::remote, url, key}, std::chrono::seconds(2));
    return facts.transport == host::ProbeFacts::Transport::answered && facts.status == 200;
}

bool port_free(int port) {
    if (port <= 0) return false;
    const int fd = connect_loopback(port);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return true;
}

int spare_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Holds an flock on a file in the backend folder for as long as the object lives.
class FileLock {
public:
    FileLock(const std::filesystem::path& file, int how)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) ::flock(fd_, how);
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Runs the backend tool, passing each line it prints to `line`; returns its exit status.
int run_backend_tool(const std::vector<std::string>& args, const std::string& gateway,
                     const std::function<void(const std::string&)>& line) {
    return run_tool(args, {{"TESSARO_BACKEND_BIN", gateway}}, line);
}

struct Step {
    const char* starts_with;
    int step;
    const char* text;
};

// The tool's own lines, turned into the progress the start page shows.
constexpr Step kSteps[] = {
    {"Lege die lokale Datenbank", 2, "Datenbank wird angelegt (nur beim ersten Start)"},
    {"Starte die Datenbank", 3, "Datenbank wird gestartet"},
    {"Wende ausstehende Migrationen", 4, "Datenbank wird auf den neuesten Stand gebracht"},
    {"Starte tessaro-backend", 5, "Dienst wird gestartet"},
};

}  // namespace

LocalBackend::LocalBackend(LocalBackendPaths paths) : paths_(std::move(paths)) {}

LocalBackend::~LocalBackend() {
    if (worker_.joinable()) worker_.join();
}

LocalBackendStatus LocalBackend::status() const {
    std::lock_guard lock(mutex_);
    auto status = status_;
    if (status.state == LocalBackendStatus::State::starting) status.upcoming_url = upcoming_url_;
    return status;
}

void LocalBackend::expect_at(int port) {
    std::lock_guard lock(mutex_);
    upcoming_url_ = "http://127.0.0.1:" + std::to_string(port);
}

void LocalBackend::publish(LocalBackendStatus status) {
    {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    if (changed_) changed_(status);
}

bool LocalBackend::try_reuse() {
    const auto env = read_env_file(paths_.data_dir / "backend.env");
    const auto url = env.count("BACKEND_URL") ? env.at("BACKEND_URL") : "";
    const auto colon = url.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
    const auto key = env.count("PUBLISHABLE_KEY") ? env.at("PUBLISHABLE_KEY") : "";
    if (port <= 0 || !answers_health(url, key)) return false;
    LocalBackendStatus ready;
    ready.state = LocalBackendStatus::State::ready;
    ready.step = ready.steps;
    ready.text = "Lokale Datenbank läuft";
    ready.url = url;
    ready.key = key;
    std::lock_guard lock(mutex_);
    status_ = ready;
    return true;
}

void LocalBackend::begin(std::function<void(const LocalBackendStatus&)> changed) {
    std::error_code ec;
    std::filesystem::create_directories(paths_.data_dir, ec);
    std::filesystem::permissions(paths_.data_dir,
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 ec);
    // Every running instance holds this shared; the one that can make it exclusive
    // at the end is the last.
    users_fd_ =
        ::open((paths_.data_dir / "users.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (users_fd_ >= 0) ::flock(users_fd_, LOCK_SH);
    changed_ = std::move(changed);
    // A backend another window started answers at once: no waiting, no reload.
    if (try_reuse()) return;
    publish(
        {LocalBackendStatus::State::starting, 1, 5, "Lokale Datenbank wird vorbereitet", "", ""});
    worker_ = std::thread([this] {
        // One instance at a time decides and starts; a second one waits here and
        // then finds the backend running.
        FileLock starting(paths_.data_dir / "start.lock", LOCK_EX);
        const auto dir = paths_.data_dir;
        const auto env = read_env_file(dir / "backend.env");
        host::LocalBackendFacts facts;
        facts.recorded = env.count("BACKEND_URL") > 0;
        if (facts.recorded) {
            const auto& url = env.at("BACKEND_URL");
            facts.recorded_port = std::atoi(url.c_str() + url.rfind(':') + 1);
        }
        facts.process_alive = our_process_alive(dir / "supervisor.pid", "local-backend.sh") ||
                              our_process_alive(dir / "gateway.pid", "tessaro-backend");
        facts.answers = try_reuse();
        if (facts.answers) {
            publish(status());
            return;
        }
        facts.recorded_port_free = port_free(facts.recorded_port);
        facts.preferred_port_free = port_free(kPreferredPort);
        const auto plan = host::plan_local_backend(facts, kPreferredPort, spare_port());
        expect_at(plan.port);
        if (plan.action == host::LocalBackendAction::wait_then_reuse) {
            publish(
                {LocalBackendStatus::State::starting, 5, 5, "Dienst wird neu gestartet", "", ""});
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (std::chrono::steady_clock::now() < until) {
                if (try_reuse()) {
                    publish(status());
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            run_start(plan.port, true, paths_.seed_demo);
            return;
        }
        run_start(plan.port, plan.action == host::LocalBackendAction::clear_stale_then_start,
                  paths_.seed_demo);
    });
}

bool LocalBackend::run_start(int port, bool clear_first, bool seed) {
    expect_at(port);
    const auto tool = paths_.tool.string();
    const auto dir = paths_.data_dir.string();
    std::string last_line;
    const auto remember = [&last_line](const std::string& line) {
        if (!line.empty()) last_line = line;
    };
    if (clear_first) run_backend_tool({tool, "down", dir}, paths_.gateway.string(), remember);
    std::vector<std::string> args{tool, "up", dir, "--port", std::to_string(port)};
    if (seed) args.push_back("--seed-demo");
    if (!paths_.cors_origins.empty()) {
        args.push_back("--cors-origins");
        args.push_back(paths_.cors_origins);
    }
    // The seed prints the demo's way in among the progress lines.
    host::DemoSeedReader seed_output;
    const int status =
        run_backend_tool(args, paths_.gateway.string(), [&](const std::string& line) {
            // Kept apart from the failure text, which the window and the console show.
            if (line.rfind("TESSARO_DEMO_", 0) == 0) {
                if (seed) seed_output.line(line);
                return;
            }
            remember(line);
            for (const auto& step : kSteps)
                if (line.rfind(step.starts_with, 0) == 0)
                    publish({LocalBackendStatus::State::starting, step.step, 5, step.text, "", ""});
        });
    if (seed) {
        std::lock_guard lock(mutex_);
        seeded_demo_ = seed_output.access();
    }
    if (status == 0 && try_reuse()) {
        publish(this->status());
        return true;
    }
    // The tool's last line says what went wrong, in German.
    const auto prefix = std::string("local-backend: ");
    if (last_line.rfind(prefix, 0) == 0) last_line.erase(0, prefix.size());
    publish({LocalBackendStatus::State::failed, 0, 5,
             "Die lokale Datenbank konnte nicht gestartet werden: " + last_line, "", ""});
    return false;
}

void LocalBackend::release(const std::function<void()>& before_stop) {
    std::lock_guard exclusive(exclusive_);
    if (released_) return;
    released_ = true;
    if (worker_.joinable()) worker_.join();
    if (users_fd_ < 0) return;
    if (::flock(users_fd_, LOCK_EX | LOCK_NB) == 0) {
        if (before_stop && status().state == LocalBackendStatus::State::ready) before_stop();
        run_backend_tool({paths_.tool.string(), "down", paths_.data_dir.string()},
                         paths_.gateway.string(), [](const std::string&) {});
    }
    ::close(users_fd_);
    users_fd_ = -1;
}

std::string LocalBackend::while_stopped(const std::function<std::string()>& work,
                                        const std::function<void(const std::string&)>& progress) {
    std::lock_guard exclusive(exclusive_);
    if (released_) return "Tessaro wird gerade beendet.";
    const auto before = status();
    if (before.state != LocalBackendStatus::State::ready)
        return "Die lokale Datenbank läuft gerade nicht. Warte bitte, bis sie gestartet ist.";
    if (worker_.joinable()) worker_.join();
    // No other instance may start the backend meanwhile, nor still be using it.
    FileLock starting(paths_.data_dir / "start.lock", LOCK_EX);
    if (users_fd_ < 0 || ::flock(users_fd_, LOCK_EX | LOCK_NB) != 0) {
        if (users_fd_ >= 0) ::flock(users_fd_, LOCK_SH);
        return "Tessaro ist noch in einem anderen Fenster geöffnet. Schließe es zuerst.";
    }
    const auto colon = before.url.rfind(':');
    const int port =
        colon == std::string::npos ? kPreferredPort : std::atoi(&before.url[colon + 1]);
    progress("Lokale Datenbank wird angehalten");
    publish(
        {LocalBackendStatus::State::starting, 1, 5, "Lokale Datenbank wird angehalten", "", ""});
    run_backend_tool({paths_.tool.string(), "down", paths_.data_dir.string()},
                     paths_.gateway.string(), [](const std::string&) {});
    auto problem = work();
    progress("Lokale Datenbank wird wieder gestartet");
    const bool started = run_start(port, false, false);
    ::flock(users_fd_, LOCK_SH);
    if (!started) problem += (problem.empty() ? "" : " ") + status().text;
    return problem;
}

std::optional<host::DemoAccess> LocalBackend::seeded_demo() const {
    std::lock_guard lock(mutex_);
    return seeded_demo_;
}

std::filesystem::path LocalBackend::cluster_dir() const {
    const auto env = read_env_file(paths_.data_dir / "backend.env");
    if (env.count("DB_DIR") && !env.at("DB_DIR").empty()) return env.at("DB_DIR");
    // The tool keeps a cluster it could not place in the data folder elsewhere.
    auto elsewhere = read_text(paths_.data_dir / "db-path");
    while (!elsewhere.empty() && (elsewhere.back() == '\n' || elsewhere.back() == '\r'))
        elsewhere.pop_back();
    return elsewhere.empty() ? paths_.data_dir / "db" : std::filesystem::path(elsewhere);
}

}  // namespace tessaro::app
