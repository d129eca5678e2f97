#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/demo/demo_access.h"

namespace tessaro::app {

// Where the program's own backend lives and what runs it.
struct LocalBackendPaths {
    std::filesystem::path data_dir;  // the user's data folder for the backend
    std::filesystem::path tool;      // local-backend.sh: creates, starts and stops it
    std::filesystem::path gateway;   // the tessaro-backend program
    bool seed_demo = false;          // a fresh backend gets the demo organization
    std::string cors_origins;        // pages besides the app scheme's, comma-separated
};

struct LocalBackendStatus {
    enum class State { starting, ready, failed };
    State state = State::starting;
    int step = 0;
    int steps = 5;
    std::string text;  // German progress or failure
    std::string url;   // once ready
    std::string key;
    // While starting: where the backend will answer, once that is chosen.
    std::string upcoming_url{};

    // A page loaded while the backend started takes its address and key from the ready
    // status, as it would have from a second load.
    nlohmann::json to_json() const {
        static const char* names[] = {"starting", "ready", "failed"};
        nlohmann::json json{{"state", names[static_cast<int>(state)]},
                            {"step", step},
                            {"steps", steps},
                            {"text", text}};
        if (state == State::ready) {
            json["url"] = url;
            json["key"] = key;
        }
        return json;
    }
};

// What the connection needs of the program's own backend. Only Linux runs one
// (LocalBackend); the program composition is the same without it.
class OwnBackend {
public:
    virtual ~OwnBackend() = default;
    virtual void begin(std::function<void(const LocalBackendStatus&)> changed) = 0;
    virtual LocalBackendStatus status() const = 0;
    virtual void release(const std::function<void()>& before_stop) = 0;
};

// Runs the local backend for this program: joins one another instance already
// runs, starts it otherwise, and stops it when the last instance lets go.
class LocalBackend final : public OwnBackend {
public:
    explicit LocalBackend(LocalBackendPaths paths);
    ~LocalBackend() override;
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Takes this instance's share. Reuses a running backend at once; otherwise
    // starts it on a worker thread, reporting each step through `changed`
    // (called on that thread).
    void begin(std::function<void(const LocalBackendStatus&)> changed) override;
    LocalBackendStatus status() const override;
    // Stops the backend when no other instance uses it; `before_stop` runs just
    // before that, while it still answers.
    void release(const std::function<void()>& before_stop) override;

    // Stops the backend, runs `work` and starts the backend again on its port;
    // refused while another instance uses it. Returns "" or the German reason:
    // the work's own, or why the backend did not come back.
    std::string while_stopped(const std::function<std::string()>& work,
                              const std::function<void(const std::string&)>& progress);

    // The demo organization's way in, when this instance's start created it.
    std::optional<host::DemoAccess> seeded_demo() const;

    // Where the backend's PostgreSQL cluster lives.
    std::filesystem::path cluster_dir() const;

private:
    // True once the backend answers.
    bool run_start(int port, bool clear_first, bool seed);
    void publish(LocalBackendStatus status);
    bool try_reuse();

    // Where a start goes on, from the moment its port is chosen until it ends.
    void expect_at(int port);

    LocalBackendPaths paths_;
    std::function<void(const LocalBackendStatus&)> changed_;
    mutable std::mutex mutex_;
    // Held while the backend is stopped on purpose (restore, release).
    std::mutex exclusive_;
    LocalBackendStatus status_;
    std::string upcoming_url_;
    std::optional<host::DemoAccess> seeded_demo_;
    std::thread worker_;
    int users_fd_ = -1;
    bool released_ = false;
};

}  // namespace tessaro::app
