/*
 * Ties the stored connection setting, the optional own backend and the window together. The window
 * reaches the connection through callbacks placed in its options, so it gets the state of the
 * moment it asks. Progress comes the other way, from the backend's worker thread through
 * follow_own_backend(), which may be called before or after open(). emitter() and run() use the
 * window and so need a successful open() first.
 */
#include "app/program.h"

#include <iostream>

#include "app/app_config.h"
#include "host/backup/backup_commands.h"
#include "host/door/door_journal.h"
#include "host/system/utf8_path.h"
#include "nfc/pcsc_factory.h"

namespace tessaro::app {

using host::Connection;

// A problem with the stored setting is only printed; construction goes on. The addition about the
// local database appears only where an own backend exists.
Connections::Connections(std::filesystem::path file, OwnBackend* own_backend,
                         std::string no_own_backend)
    : store_(std::move(file)), own_(own_backend), no_own_(std::move(no_own_backend)) {
    if (store_.problem().empty()) return;
    std::cerr << "Tessaro: " << store_.problem();
    if (own_) std::cerr << "; die lokale Datenbank wird verwendet.";
    std::cerr << '\n';
}

void Connections::begin(std::function<void(const LocalBackendStatus&)> changed) {
    // Kept even when the setting is remote: save() may start the own backend later and begin_own()
    // hands this over then.
    changed_ = std::move(changed);
    if (is_local()) begin_own();
}

Connection Connections::current() const {
    const auto setting = store_.setting();
    if (setting.mode == Connection::Mode::remote) return setting;
    if (!own_) return {Connection::Mode::local, "", ""};
    // Address and key come from one status snapshot, so they belong together.
    const auto status = own_->status();
    return {Connection::Mode::local, status.url, status.key};
}

// The setting is stored before the backend starts, so a failed save starts nothing. Changing to a
// server leaves a backend that was already begun running until release().
std::string Connections::save(const Connection& connection) {
    if (!own_ && connection.mode != Connection::Mode::remote) return no_own_;
    if (auto problem = store_.save(connection); !problem.empty()) return problem;
    if (connection.mode == Connection::Mode::local) begin_own();
    return "";
}

// Adds a fourth state, "remote", to the three of LocalBackendStatus. The first test also keeps a
// server connection from being reported as failed where no own backend exists.
nlohmann::json Connections::local_status() const {
    if (!is_local()) return {{"state", "remote"}, {"step", 0}, {"steps", 0}, {"text", ""}};
    if (!own_) return {{"state", "failed"}, {"step", 0}, {"steps", 0}, {"text", no_own_}};
    return own_->status().to_json();
}

std::string Connections::upcoming_url() const {
    if (!is_local() || !own_) return "";
    return own_->status().upcoming_url;
}

bool Connections::is_local() const { return store_.setting().mode == Connection::Mode::local; }

void Connections::release(const std::function<void()>& before_stop) {
    // Asks whether the backend was begun, not whether the setting is local, so one begun before a
    // change to a server is still let go. The flag also implies that own_ is not null.
    if (own_begun_) own_->release(before_stop);
}

// Begins the backend at most once, however often a local setting is saved; without this, each save
// would take a share again.
void Connections::begin_own() {
    if (own_begun_ || !own_) return;
    own_begun_ = true;
    own_->begin(changed_);
}

shell::WindowOptions main_window() {
    return {kWindowLabel,  kWindowTitle,    kWindowWidth,
            kWindowHeight, kWindowMinWidth, kWindowMinHeight};
}

Program::Program(std::filesystem::path ui_root, const host::AppFolders& folders,
                 OwnBackend* own_backend, std::string no_own_backend)
    : folders_(folders),
      connections_(folders.settings / "connection.json", own_backend, std::move(no_own_backend)) {
    options_.window = main_window();
    options_.ui_root = std::move(ui_root);
    options_.data_dir = folders.data;
    // These callbacks hold this Program's address, so it must stay in place and outlive their use.
    options_.connection.current = [this] { return connections_.current(); };
    options_.connection.save = [this](const Connection& c) { return connections_.save(c); };
    options_.connection.local_status = [this] { return connections_.local_status(); };
    options_.connection.upcoming_url = [this] { return connections_.upcoming_url(); };
}

std::string Program::ui_problem() const {
    if (std::filesystem::exists(options_.ui_root / "index.html")) return "";
    return "Oberfläche nicht gefunden in " + host::path_to_utf8(options_.ui_root);
}

bool Program::open(const WindowOpener& opener, std::string& why_not) {
    cards_ = nfc::make_pcsc_card_service();
    listener_ = nfc::make_pcsc_listener();
    window_ = opener(options_, why_not);
    if (!window_) return false;
    // Set before the call below: a status arriving from now on reaches the window from the worker
    // thread, and an earlier one is made up for by that call.
    shown_.store(window_.get());
    // The backend may have become ready after the page took its connection and before the
    // window could hear of it; the window follows only if its page is behind.
    window_->connection_changed();
    return true;
}

// The raw pointer is copied when the emitter is made, so call this after open() and do not use the
// emitter once the window is gone.
host::EventEmitter Program::emitter() {
    return [window = window_.get()](const std::string& event, const nlohmann::json& payload) {
        window->emit(event, payload);
    };
}

void Program::follow_own_backend(const std::function<void(const LocalBackendStatus&)>& also) {
    // `also` is captured by copy because the callback is kept and runs long after this call has
    // returned.
    connections_.begin([this, also](const LocalBackendStatus& status) {
        if (also) also(status);
        // Before the window stands, its page asks for the status when it loads.
        shell::Shell* window = shown_.load();
        // The pointer is loaded once, so this test and the calls below concern the same window.
        if (!window) return;
        window->emit(host::event_name(host::HostEvent::local_backend), status.to_json());
        if (status.state == LocalBackendStatus::State::ready) window->connection_changed();
    });
}

int Program::run(host::BackupCommands* backups,
                 const std::function<void(host::CommandTable&)>& prepare) {
    // The door's offline journal stays in the data folder across restarts of the program.
    host::DoorJournal door_journal(folders_.data / "door-journal");
    // Declared after the journal it is given, and so destroyed before it. Both live on this stack
    // frame until the window closes.
    host::CommandTable commands(*cards_, *listener_, emitter(), backups);
    commands.add_door_journal(door_journal);
    if (prepare) prepare(commands);
    return window_->run(commands);
}

}  // namespace tessaro::app
