#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/bridge/command_table.h"
#include "host/demo/demo_access.h"
#include "host/demo/demo_card.h"

namespace tessaro::app {

// Where the virtual reader and the project's virtual member card are found.
struct DemoCardPlaces {
    std::filesystem::path card_program;  // tessaro-virtual-card
    std::filesystem::path vpcd_driver;   // vsmartcard-vpcd's pcscd driver
    int vpcd_port = 0;
};
DemoCardPlaces locate_demo_card(const std::filesystem::path& program_dir);

// A start with --seed-demo: shows the demo's way in (console, owner-only file, start page)
// and runs the virtual member card the door's demo panel lays on the reader.
class DemoStart {
public:
    DemoStart(std::filesystem::path data_dir, DemoCardPlaces card);
    ~DemoStart();
    DemoStart(const DemoStart&) = delete;
    DemoStart& operator=(const DemoStart&) = delete;

    // The local backend answers; `seeded` is the way in when this start created it,
    // otherwise the one kept from the start that did. Called on any thread.
    void backend_ready(const std::optional<host::DemoAccess>& seeded);
    // No demo organization comes: the page says why (German) instead of waiting.
    void unavailable(const std::string& why);

    host::DemoHooks hooks();
    // Ends the virtual card; the program exits without running destructors.
    void stop();

private:
    nlohmann::json info() const;
    host::CommandOutcome card(const nlohmann::json& args);
    void start_card();
    // True once the door wrote the blank card lying on the reader.
    bool await_write();
    bool await_read();

    std::filesystem::path data_dir_;
    DemoCardPlaces places_;
    std::filesystem::path control_;
    host::DemoCardFacts card_facts_;
    int card_pid_ = -1;
    mutable std::mutex mutex_;
    std::mutex card_mutex_;
    std::optional<host::DemoAccess> access_;
    std::string problem_;
};

}  // namespace tessaro::app
