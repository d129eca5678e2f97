#include "app/demo_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "host/demo/demo_card.h"

extern char** environ;

namespace tessaro::app {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One control line to the virtual card, its reply line back ("" when it does not answer).
std::string send_control(const std::filesystem::path& socket_path, const std::string& command) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const auto path = socket_path.string();
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return "";
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::string reply;
    const auto line = command + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char buffer[256];
        for (ssize_t n; reply.find('\n') == std::string::npos &&
                        (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    return reply;
}

host::CommandOutcome card_answer(bool success, std::string message) {
    return {true, nlohmann::ordered_json{{"success", success}, {"message", std::move(message)}},
            ""};
}

}  // namespace

DemoCardPlaces locate_demo_card(const std::filesystem::path& program_dir) {
    DemoCardPlaces places;
    const auto installed = program_dir.parent_path() / "lib" / "tessaro" / "tessaro-virtual-card";
    places.card_program = std::filesystem::exists(installed)
                              ? installed
                              : std::filesystem::path(TESSARO_BUILD_VIRTUAL_CARD);
    if (const char* bin = std::getenv("TESSARO_VIRTUAL_CARD_BIN"); bin && *bin)
        places.card_program = bin;
    places.vpcd_driver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
    places.vpcd_port = host::vpcd_port_from_config(read_text("/etc/reader.conf.d/vpcd"))
                           .value_or(host::kDefaultVpcdPort);
    // A private pcscd (as in the tests) runs vpcd on a port of its own.
    if (const char* port = std::getenv("TESSARO_VPCD_PORT"); port && *port)
        places.vpcd_port = std::atoi(port);
    return places;
}

DemoStart::DemoStart(std::filesystem::path data_dir, DemoCardPlaces card)
    : data_dir_(std::move(data_dir)), places_(std::move(card)) {
    control_ = data_dir_ / "demo-card" / "control.sock";
    card_facts_.driver_installed = std::filesystem::exists(places_.vpcd_driver);
    card_facts_.card_program = ::access(places_.card_program.c_str(), X_OK) == 0;
    if (card_facts_.driver_installed && card_facts_.card_program) start_card();
}

DemoStart::~DemoStart() { stop(); }

void DemoStart::start_card() {
    std::error_code ec;
    const auto folder = control_.parent_path();
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    // A card left over from a start that crashed gives way to this one.
    if (std::filesystem::exists(control_, ec)) send_control(control_, "quit");
    std::filesystem::remove(control_, ec);
    const auto port = std::to_string(places_.vpcd_port);
    std::vector<std::string> arg_text{places_.card_program.string(),
                                      "serve",
                                      "--control",
                                      control_.string(),
                                      "--vpcd-port",
                                      port,
                                      "--absent",
                                      "--blank"};
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto log = (folder / "card.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return;
    card_pid_ = pid;
    for (int i = 0; i < 50 && !std::filesystem::exists(control_, ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    card_facts_.card_started = std::filesystem::exists(control_, ec);
}

void DemoStart::stop() {
    if (card_pid_ <= 0) return;
    ::kill(card_pid_, SIGTERM);
    ::waitpid(card_pid_, nullptr, 0);
    card_pid_ = -1;
    std::error_code ec;
    std::filesystem::remove(control_, ec);
}

void DemoStart::backend_ready(const std::optional<host::DemoAccess>& seeded) {
    const auto file = host::demo_access_file(data_dir_);
    std::optional<host::DemoAccess> access = seeded;
    std::string problem;
    if (seeded) {
        if (!host::save_demo_access(file, *seeded))
            std::cerr << "Tessaro-Demo: Die Zugangsdaten konnten nicht in " << file
                      << " gespeichert werden.\n";
    } else {
        access = host::load_demo_access(file);
        if (!access)
            problem =
                "Die Demo-Organisation wurde nicht angelegt, weil die lokale Datenbank schon "
                "lief. Schließe alle Tessaro-Fenster und starte erneut mit --seed-demo.";
    }
    {
        std::lock_guard lock(mutex_);
        if (access_ == access && problem_ == problem) return;
        access_ = access;
        problem_ = problem;
    }
    if (access)
        std::cout << host::demo_access_console_text(*access) << std::flush;
    else
        std::cerr << "Tessaro-Demo: " << problem << '\n';
}

void DemoStart::unavailable(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (access_) return;
        problem_ = why;
    }
    std::cerr << "Tessaro-Demo: " << why << '\n';
}

nlohmann::json DemoStart::info() const {
    std::lock_guard lock(mutex_);
    const auto card_problem = host::demo_card_problem(card_facts_);
    return {{"access", access_ ? host::demo_access_json(*access_) : nlohmann::json(nullptr)},
            {"problem", problem_},
            {"card", {{"available", card_problem.empty()}, {"message", card_problem}}}};
}

host::CommandOutcome DemoStart::card(const nlohmann::json& args) {
    std::string why;
    const auto request = host::demo_card_request(args, why);
    if (!request) return {false, nullptr, why};
    if (const auto problem = host::demo_card_problem(card_facts_); !problem.empty())
        return card_answer(false, problem);
    // Taking the card away never waits: it also ends a blank card's wait for its write.
    if (request->action == host::DemoCardRequest::Action::remove)
        return send_control(control_, "remove").rfind("ok", 0) == 0
                   ? card_answer(true, "Die Demo-Karte wurde weggenommen.")
                   : card_answer(false,
                                 "Die virtuelle Mitgliedskarte antwortet nicht. Starte Tessaro "
                                 "neu mit --seed-demo.");
    // One card, one request at a time: a second choice waits until the first card is off.
    std::lock_guard lock(card_mutex_);
    bool written = false;
    bool read = false;
    for (const auto& step : host::demo_card_script(*request)) {
        if (step == "await-read") {
            read = await_read();
            continue;
        }
        if (step == "await-write") {
            written = await_write();
            continue;
        }
        const auto reply = send_control(control_, step);
        if (reply.rfind("ok", 0) != 0)
            return card_answer(false,
                               "Die virtuelle Mitgliedskarte antwortet nicht. Starte Tessaro neu "
                               "mit --seed-demo.");
    }
    switch (request->action) {
        case host::DemoCardRequest::Action::present:
            return read
                       ? card_answer(true, "Karte " + request->member_number + " wurde aufgelegt.")
                       : card_answer(false, "Niemand hat die Demo-Karte " + request->member_number +
                                                " gelesen; sie wurde wieder vom Leser genommen.");
        case host::DemoCardRequest::Action::blank:
            return written ? card_answer(true,
                                         "Die Demo-Karte ist beschrieben und wieder vom Leser "
                                         "genommen.")
                           : card_answer(false,
                                         "Niemand hat die leere Demo-Karte beschrieben; sie "
                                         "wurde wieder vom Leser genommen.");
        case host::DemoCardRequest::Action::remove:
            break;
    }
    return card_answer(true, "Die Demo-Karte wurde weggenommen.");
}

// Writing a member number takes several page writes: the card is done once the count rose
// and then stood still for a moment. A card nobody writes is taken away after two minutes.
bool DemoStart::await_write() {
    const auto start = host::card_count(send_control(control_, "status"), "writes");
    if (!start) return false;
    auto last = *start;
    auto still_since = std::chrono::steady_clock::now();
    const auto until = still_since + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto status = send_control(control_, "status");
        const auto now = host::card_count(status, "writes");
        // Taken away by hand before anything was written.
        if (!now || status.find(" present=0") != std::string::npos) return false;
        if (*now != last) {
            last = *now;
            still_since = std::chrono::steady_clock::now();
        } else if (last > *start &&
                   std::chrono::steady_clock::now() - still_since > std::chrono::seconds(1)) {
            return true;
        }
    }
    return false;
}

// A laid card stays until the door's listener has read it, and a moment longer, as a hand
// would hold it; a card nobody reads is taken away after fifteen seconds.
bool DemoStart::await_read() {
    const auto start = host::card_count(send_control(control_, "status"), "reads");
    if (!start) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto status = send_control(control_, "status");
        const auto now = host::card_count(status, "reads");
        if (!now || status.find(" present=0") != std::string::npos) return false;
        if (*now > *start) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return true;
        }
    }
    return false;
}

host::DemoHooks DemoStart::hooks() {
    return {[this] { return info(); }, [this](const nlohmann::json& args) { return card(args); }};
}

}  // namespace tessaro::app
