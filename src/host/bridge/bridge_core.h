#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "host/bridge/command_table.h"
#include "host/connection/connection_probe.h"
#include "host/connection/connection_setting.h"
#include "host/page/page_connection.h"

namespace tessaro::host {

// --- what the page sends -------------------------------------------------------
// The page script posts one JSON object per call: {kind: "invoke", id, name, args},
// {kind: "listen", id, event}, {kind: "unlisten", id} or {kind: "open", url}.
struct InvokeMessage {
    long long id = 0;
    std::string name;
    nlohmann::json args;  // an object when the page sent none
};
struct ListenMessage {
    long long id = 0;
    std::string event;
};
struct UnlistenMessage {
    long long id = 0;
};
struct OpenMessage {
    std::string url;
};
using PageMessage = std::variant<InvokeMessage, ListenMessage, UnlistenMessage, OpenMessage>;

// nullopt for anything that is not one of the messages above; such text is dropped
// without an answer, as there is no call id to answer.
std::optional<PageMessage> parse_page_message(std::string_view text);

// --- what goes back to the page -------------------------------------------------
// An answer settles the call `id`; an event reaches the page's handlers for `event`.
// The shell passes `value` to the page as data, never as script text.
struct PageCall {
    enum class Kind { answer, event };
    Kind kind = Kind::answer;
    long long id = 0;
    bool ok = false;
    std::string event;
    nlohmann::ordered_json value;

    // The call as one JSON text, for shells whose page channel carries text.
    std::string to_message() const;
};

// JSON text that survives any bytes in its strings (invalid UTF-8 is replaced).
std::string json_text(const nlohmann::ordered_json& value);

// The backend connection as the bridge needs it; the program behind it owns the
// setting and its own local backend. Called on the page's thread.
struct ConnectionHooks {
    // What a page gets at load: the connection in use (a local one without an
    // address while it starts).
    std::function<Connection()> current;
    // Writes the setting; "" or a German reason it was not saved.
    std::function<std::string(const Connection&)> save;
    // How far the local backend has come, for the start page.
    std::function<nlohmann::json()> local_status;
    // Where the program's own backend will answer while it starts, once that is chosen;
    // "" otherwise. May be unset.
    std::function<std::string()> upcoming_url;
};

// What a page loading now is given: the connection in use and the own backend's upcoming
// address.
PageConnection page_connection_now(const ConnectionHooks& hooks);

// What a window shell provides to one page's bridge. Only `post_to_page` is called
// with the page alive; the others may outlive it.
struct WindowSide {
    // Runs `fn` on the page's thread (GTK's main loop, the server's I/O thread).
    // Callable from any thread; must stay valid as long as any worker runs.
    std::function<void(std::function<void()>)> run_on_main;
    // Delivers an answer or an event to the page; called on the page's thread.
    std::function<void(const PageCall&)> post_to_page;
    // Opens an address outside the window; only ever called with an external link.
    std::function<void(const std::string&)> open_externally;
    // Asks a server's health endpoint; `done` may be called on any thread.
    std::function<void(const Connection&, std::function<void(ProbeFacts)>)> probe;
    // The connection setting changed: the shell's pages follow it.
    std::function<void()> connection_changed;
    // Runs a blocking command off the page's thread; a detached thread when unset.
    std::function<void(std::function<void()>)> run_in_background;
    // Registers the commands only this window offers; non-blocking ones are answered
    // on the page's thread.
    std::function<void(CommandRegistry&)> add_commands;
};

// open_url: hands an external link to the system; anything else is refused.
void register_link_command(CommandRegistry& registry,
                           std::function<void(const std::string&)> open_externally);

// The connection commands: what the page runs on, the local backend's start, and
// checking and saving a server. `probe` and `changed` may be unset.
void register_connection_commands(
    CommandRegistry& registry, ConnectionHooks hooks,
    std::function<void(const Connection&, std::function<void(ProbeFacts)>)> probe,
    std::function<void()> changed);

// The bridge of one page channel: parses what the page sends, runs commands on the
// right thread, keeps the page's subscriptions and forgets everything when a new
// document loads. Lives on the page's thread; every method is called there.
class Bridge {
public:
    Bridge(const CommandTable& commands, ConnectionHooks connection, WindowSide side);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // One message as the page sent it.
    void receive(std::string_view text);
    void receive(const PageMessage& message);

    // A new document: its calls are numbered afresh and it has subscribed to nothing,
    // so answers still owed to the previous document are dropped.
    void page_loaded();

    // Sends the event to the page if it listens to it.
    void emit(const std::string& event, const nlohmann::json& payload);

    bool listens_to(const std::string& event) const { return subscribed_events_.count(event); }

    // Every command this page can call and every event it can get, as the page's
    // own list of them must read.
    nlohmann::ordered_json contract() const;

private:
    void invoke(const InvokeMessage& call);
    void run(const CommandSpec& command, const InvokeMessage& call);
    void answer(long long id, const CommandOutcome& outcome);
    // Settles `id` later, from any thread, unless the page has moved on by then.
    std::function<void(CommandOutcome)> deferred_answer(long long id);

    const CommandTable& commands_;
    WindowSide side_;
    // The commands of this page's window: links, the connection, the window's own.
    CommandRegistry page_commands_;
    std::map<long long, std::string> subscriptions_;
    std::set<std::string> subscribed_events_;
    unsigned long generation_ = 0;
    // Read and cleared on the page's thread only; workers hold a copy to ask it there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessaro::host
