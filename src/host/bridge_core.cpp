#include "host/bridge_core.h"

#include <thread>
#include <utility>

#include "host/link_filter.h"

namespace tessaro::host {
namespace {

std::optional<long long> call_id(const nlohmann::json& message) {
    const auto it = message.find("id");
    if (it == message.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
}

std::optional<std::string> text_field(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

nlohmann::ordered_json connection_json(const Connection& connection) {
    const bool local = connection.mode == Connection::Mode::local;
    return {{"mode", local ? "local" : "remote"}, {"url", connection.url}, {"key", connection.key}};
}

std::optional<Connection> connection_from(const nlohmann::json& args) {
    if (!args.is_object()) return std::nullopt;
    const auto mode = text_field(args, "mode");
    if (mode == "local") return Connection{};
    const auto url = text_field(args, "url");
    const auto key = text_field(args, "key");
    if (mode != "remote" || !url || !key) return std::nullopt;
    return Connection{Connection::Mode::remote, *url, *key};
}

}  // namespace

std::optional<PageMessage> parse_page_message(std::string_view text) {
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto kind = text_field(message, "kind");
    if (!kind) return std::nullopt;
    if (*kind == "open") {
        auto url = text_field(message, "url");
        if (!url) return std::nullopt;
        return OpenMessage{std::move(*url)};
    }
    const auto id = call_id(message);
    if (!id) return std::nullopt;
    if (*kind == "unlisten") return UnlistenMessage{*id};
    if (*kind == "listen") {
        auto event = text_field(message, "event");
        if (!event) return std::nullopt;
        return ListenMessage{*id, std::move(*event)};
    }
    if (*kind == "invoke") {
        // A call without a usable name still gets its answer: no such command.
        const auto args = message.find("args");
        return InvokeMessage{*id, text_field(message, "name").value_or(""),
                             args == message.end() ? nlohmann::json::object() : *args};
    }
    return std::nullopt;
}

std::string json_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string PageCall::to_message() const {
    nlohmann::ordered_json message;
    if (kind == Kind::answer) {
        message = {{"kind", "answer"}, {"id", id}, {"ok", ok}, {"value", value}};
    } else {
        message = {{"kind", "event"}, {"event", event}, {"payload", value}};
    }
    return json_text(message);
}

Bridge::Bridge(const CommandTable& commands, ConnectionHooks connection, BridgePlatform platform)
    : commands_(commands), connection_(std::move(connection)), platform_(std::move(platform)) {
    if (!platform_.run_in_background)
        platform_.run_in_background = [](std::function<void()> work) {
            std::thread(std::move(work)).detach();
        };
}

Bridge::~Bridge() { *alive_ = false; }

void Bridge::receive(std::string_view text) {
    if (auto message = parse_page_message(text)) receive(*message);
}

void Bridge::receive(const PageMessage& message) {
    if (const auto* call = std::get_if<InvokeMessage>(&message)) return invoke(*call);
    if (const auto* open = std::get_if<OpenMessage>(&message)) {
        if (is_external_link(open->url) && platform_.open_externally)
            platform_.open_externally(open->url);
        return;
    }
    if (const auto* listen = std::get_if<ListenMessage>(&message))
        subscriptions_[listen->id] = listen->event;
    else
        subscriptions_.erase(std::get<UnlistenMessage>(message).id);
    subscribed_events_.clear();
    for (const auto& [_, event] : subscriptions_) subscribed_events_.insert(event);
}

void Bridge::page_loaded() {
    ++generation_;
    subscriptions_.clear();
    subscribed_events_.clear();
}

void Bridge::emit(const std::string& event, const nlohmann::json& payload) {
    if (!listens_to(event)) return;
    PageCall call;
    call.kind = PageCall::Kind::event;
    call.event = event;
    call.value = payload;
    platform_.post_to_page(call);
}

void Bridge::invoke(const InvokeMessage& call) {
    if (call.name == "open_url") {
        const auto url = call.args.is_object() ? text_field(call.args, "url") : std::nullopt;
        const bool ok = url && is_external_link(*url);
        if (ok && platform_.open_externally) platform_.open_externally(*url);
        return answer(call.id,
                      {ok, nullptr,
                       ok ? "" : "Befehl open_url: nur http-, https-, mailto- und tel-Adressen"});
    }
    if (connection_command(call.id, call.name, call.args)) return;
    if (platform_.shell_command &&
        platform_.shell_command(call.name, call.args, deferred_answer(call.id)))
        return;
    if (!CommandTable::is_blocking(call.name))
        return answer(call.id, commands_.call(call.name, call.args));
    // Card commands wait for a card for up to half a minute; the window stays live.
    platform_.run_in_background([reply = deferred_answer(call.id), &commands = commands_,
                                 name = call.name,
                                 args = call.args] { reply(commands.call(name, args)); });
}

std::function<void(CommandOutcome)> Bridge::deferred_answer(long long id) {
    return [this, alive = alive_, run_on_main = platform_.run_on_main, id,
            generation = generation_](CommandOutcome outcome) {
        run_on_main([this, alive, id, generation, outcome = std::move(outcome)] {
            // A reloaded page numbers its calls afresh; an answer meant for the
            // previous page must not settle one of the new page's calls.
            if (*alive && generation == generation_) answer(id, outcome);
        });
    };
}

bool Bridge::connection_command(long long id, const std::string& name, const nlohmann::json& args) {
    if (name == "backend_connection") {
        answer(id, {true, connection_json(connection_.current()), ""});
        return true;
    }
    if (name == "local_backend_status") {
        answer(id, {true, connection_.local_status(), ""});
        return true;
    }
    if (name == "save_connection") {
        const auto connection = connection_from(args);
        if (!connection) {
            answer(id, {false, nullptr, "Befehl save_connection: mode, url und key erwartet"});
            return true;
        }
        const auto problem = connection_.save(*connection);
        answer(id, {problem.empty(), nullptr, problem});
        if (problem.empty() && platform_.connection_changed) platform_.connection_changed();
        return true;
    }
    if (name == "check_connection") {
        const auto connection = connection_from(args);
        if (!connection || connection->mode != Connection::Mode::remote) {
            answer(id, {false, nullptr, "Befehl check_connection: url und key erwartet"});
            return true;
        }
        const auto verdict_answer = [](const ProbeVerdict& verdict) {
            return CommandOutcome{true, {{"ok", verdict.ok}, {"message", verdict.message}}, ""};
        };
        if (auto problem = connection_problem(*connection)) {
            answer(id, verdict_answer({false, *problem}));
            return true;
        }
        if (!platform_.probe) {
            answer(id, verdict_answer({false, "Die Verbindung kann hier nicht geprüft werden."}));
            return true;
        }
        platform_.probe(*connection,
                        [reply = deferred_answer(id), verdict_answer](ProbeFacts facts) {
                            reply(verdict_answer(judge_probe(facts)));
                        });
        return true;
    }
    return false;
}

void Bridge::answer(long long id, const CommandOutcome& outcome) {
    PageCall call;
    call.kind = PageCall::Kind::answer;
    call.id = id;
    call.ok = outcome.accepted;
    call.value = outcome.accepted ? outcome.answer : nlohmann::ordered_json(outcome.error);
    platform_.post_to_page(call);
}

}  // namespace tessaro::host
