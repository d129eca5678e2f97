#include "host/bridge/bridge_core.h"

#include <thread>
#include <utility>

#include "host/system/link_filter.h"

namespace tessaro::host {

PageConnection page_connection_now(const ConnectionHooks& hooks) {
    return page_connection(hooks.current(), hooks.upcoming_url ? hooks.upcoming_url() : "");
}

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

std::optional<Connection> connection_from(const nlohmann::json& args) {
    if (!args.is_object()) return std::nullopt;
    const auto mode = text_field(args, "mode");
    if (mode == "local") return Connection{};
    const auto url = text_field(args, "url");
    const auto key = text_field(args, "key");
    if (mode != "remote" || !url || !key) return std::nullopt;
    // A server without a pin is one whose certificate the system trusts.
    const auto pin = args.contains("pin") ? text_field(args, "pin") : std::string();
    if (!pin) return std::nullopt;
    return Connection{Connection::Mode::remote, *url, *key, *pin};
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

void register_link_command(CommandRegistry& registry,
                           std::function<void(const std::string&)> open_externally) {
    registry.add({"open_url",
                  {{"url", "string"}},
                  false,
                  [](const nlohmann::json& args) -> std::string {
                      const auto url = args.is_object() ? text_field(args, "url") : std::nullopt;
                      if (url && is_external_link(*url)) return {};
                      return "Befehl open_url: nur http-, https-, mailto- und tel-Adressen";
                  },
                  answering([open = std::move(open_externally)](const nlohmann::json& args) {
                      if (open) open(args.at("url").get<std::string>());
                      return answered(nullptr);
                  })});
}

void register_connection_commands(
    CommandRegistry& registry, ConnectionHooks hooks,
    std::function<void(const Connection&, std::function<void(ProbeFacts)>)> probe,
    std::function<void()> changed) {
    const nlohmann::ordered_json connection_args{
        {"mode", "string"}, {"url", "string"}, {"key", "string"}, {"pin", "string"}};
    registry.add({"backend_connection", nullptr, false, nullptr,
                  answering([current = hooks.current](const nlohmann::json&) {
                      return answered(connection_json(current()));
                  })});
    registry.add({"local_backend_status", nullptr, false, nullptr,
                  answering([status = hooks.local_status](const nlohmann::json&) {
                      return answered(status());
                  })});
    registry.add({"save_connection", connection_args, false,
                  [](const nlohmann::json& args) -> std::string {
                      if (connection_from(args)) return {};
                      return "Befehl save_connection: mode, url und key erwartet";
                  },
                  [save = hooks.save, changed](const nlohmann::json& args, CommandReply reply) {
                      const auto problem = save(*connection_from(args));
                      reply({problem.empty(), nullptr, problem});
                      // The answer goes out before the page is replaced by the reload.
                      if (problem.empty() && changed) changed();
                  }});
    registry.add(
        {"check_connection", connection_args, false,
         [](const nlohmann::json& args) -> std::string {
             const auto connection = connection_from(args);
             if (connection && connection->mode == Connection::Mode::remote) return {};
             return "Befehl check_connection: url und key erwartet";
         },
         [probe](const nlohmann::json& args, CommandReply reply) {
             const auto verdict_answer = [](const ProbeVerdict& verdict) {
                 return answered({{"ok", verdict.ok}, {"message", verdict.message}});
             };
             const auto connection = *connection_from(args);
             if (auto problem = connection_problem(connection))
                 return reply(verdict_answer({false, *problem}));
             if (!probe)
                 return reply(
                     verdict_answer({false, "Die Verbindung kann hier nicht geprüft werden."}));
             probe(connection, [reply = std::move(reply), verdict_answer](ProbeFacts facts) {
                 reply(verdict_answer(judge_probe(facts)));
             });
         }});
}

Bridge::Bridge(const CommandTable& commands, ConnectionHooks connection, WindowSide side)
    : commands_(commands), side_(std::move(side)) {
    if (!side_.run_in_background)
        side_.run_in_background = [](std::function<void()> work) {
            std::thread(std::move(work)).detach();
        };
    register_link_command(page_commands_, side_.open_externally);
    register_connection_commands(page_commands_, std::move(connection), side_.probe,
                                 side_.connection_changed);
    if (side_.add_commands) side_.add_commands(page_commands_);
}

Bridge::~Bridge() { *alive_ = false; }

nlohmann::ordered_json Bridge::contract() const {
    return bridge_contract({&commands_.registry(), &page_commands_});
}

void Bridge::receive(std::string_view text) {
    if (auto message = parse_page_message(text)) receive(*message);
}

void Bridge::receive(const PageMessage& message) {
    if (const auto* call = std::get_if<InvokeMessage>(&message)) return invoke(*call);
    if (const auto* open = std::get_if<OpenMessage>(&message)) {
        if (is_external_link(open->url) && side_.open_externally) side_.open_externally(open->url);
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
    side_.post_to_page(call);
}

void Bridge::invoke(const InvokeMessage& call) {
    if (const auto* command = page_commands_.find(call.name)) return run(*command, call);
    if (!commands_.is_blocking(call.name))
        return answer(call.id, commands_.call(call.name, call.args));
    // Card commands wait for a card for up to half a minute; the window stays live.
    side_.run_in_background([reply = deferred_answer(call.id), &commands = commands_,
                             name = call.name,
                             args = call.args] { reply(commands.call(name, args)); });
}

void Bridge::run(const CommandSpec& command, const InvokeMessage& call) {
    if (command.check)
        if (auto why = command.check(call.args); !why.empty())
            return answer(call.id, refused(std::move(why)));
    auto later = deferred_answer(call.id);
    if (command.blocking)
        return side_.run_in_background(
            [handler = command.handler, args = call.args, later] { handler(args, later); });
    // Answered while the handler runs: at once, in order with what the handler does
    // next; answered later (after a probe, say): through the page's thread.
    auto in_call = std::make_shared<std::atomic<bool>>(true);
    const auto page_thread = std::this_thread::get_id();
    command.handler(call.args,
                    [this, in_call, page_thread, later, id = call.id](CommandOutcome outcome) {
                        if (*in_call && std::this_thread::get_id() == page_thread)
                            return answer(id, outcome);
                        later(std::move(outcome));
                    });
    *in_call = false;
}

std::function<void(CommandOutcome)> Bridge::deferred_answer(long long id) {
    return [this, alive = alive_, run_on_main = side_.run_on_main, id,
            generation = generation_](CommandOutcome outcome) {
        run_on_main([this, alive, id, generation, outcome = std::move(outcome)] {
            // A reloaded page numbers its calls afresh; an answer meant for the
            // previous page must not settle one of the new page's calls.
            if (*alive && generation == generation_) answer(id, outcome);
        });
    };
}

void Bridge::answer(long long id, const CommandOutcome& outcome) {
    PageCall call;
    call.kind = PageCall::Kind::answer;
    call.id = id;
    call.ok = outcome.accepted;
    call.value = outcome.accepted ? outcome.answer : nlohmann::ordered_json(outcome.error);
    side_.post_to_page(call);
}

}  // namespace tessaro::host
