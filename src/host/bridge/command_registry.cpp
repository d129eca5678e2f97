/*
 * Keeps commands by name, runs them synchronously and describes them for the page. Registration
 * fills the map first; lookups, calls and the merged contract then only read it. Every result
 * travels as a CommandOutcome, so an unknown name or a failed check comes back as a refusal, not
 * an exception.
 */
#include "host/bridge/command_registry.h"

#include <stdexcept>

#include "nfc/card_result.h"

namespace tessaro::host {

CommandOutcome refused(std::string why) { return {false, nullptr, std::move(why)}; }
CommandOutcome answered(nlohmann::ordered_json answer) { return {true, std::move(answer), {}}; }

std::function<void(const nlohmann::json&, CommandReply)> answering(
    std::function<CommandOutcome(const nlohmann::json&)> run) {
    // The reply runs on the caller's thread before the handler returns, which is what
    // CommandRegistry::call relies on.
    return [run = std::move(run)](const nlohmann::json& args, CommandReply reply) {
        reply(run(args));
    };
}

void CommandRegistry::add(CommandSpec spec) {
    // Copied first, because spec is moved from below and the error text still needs the name.
    auto name = spec.name;
    if (!commands_.emplace(name, std::move(spec)).second)
        throw std::logic_error("command registered twice: " + name);
}

const CommandSpec* CommandRegistry::find(const std::string& name) const {
    const auto it = commands_.find(name);
    // Map nodes stay put, so the pointer survives later add calls.
    return it == commands_.end() ? nullptr : &it->second;
}

CommandOutcome CommandRegistry::call(const std::string& name, const nlohmann::json& args) const {
    const auto* spec = find(name);
    if (!spec) return refused("Unbekannter Befehl: " + name);
    if (spec->check)
        if (auto why = spec->check(args); !why.empty()) return refused(std::move(why));
    // Stands if the handler returns without replying. The reply captures this local by reference,
    // so it must not be called after the handler returns.
    CommandOutcome outcome = refused("Befehl " + name + ": keine Antwort");
    spec->handler(args, [&outcome](CommandOutcome given) { outcome = std::move(given); });
    return outcome;
}

nlohmann::ordered_json CommandRegistry::describe() const {
    auto list = nlohmann::ordered_json::array();
    for (const auto& [name, spec] : commands_)
        list.push_back({{"name", name}, {"args", spec.args}, {"blocking", spec.blocking}});
    return list;
}

nlohmann::ordered_json bridge_contract(const std::vector<const CommandRegistry*>& registries) {
    std::map<std::string, nlohmann::ordered_json> commands;
    // emplace keeps the first entry, so for a name in two registries the earlier registry wins;
    // the map sorts the merged list by name.
    for (const auto* registry : registries)
        for (const auto& command : registry->describe())
            commands.emplace(command["name"].get<std::string>(), command);
    auto command_list = nlohmann::ordered_json::array();
    for (auto& [_, command] : commands) command_list.push_back(command);
    auto events = nlohmann::ordered_json::array();
    for (auto event : kAllHostEvents) events.push_back(event_name(event));
    auto card_failures = nlohmann::ordered_json::array();
    for (auto failure : nfc::kAllCardFailures) card_failures.push_back(nfc::failure_name(failure));
    return {{"commands", command_list}, {"events", events}, {"cardFailures", card_failures}};
}

}  // namespace tessaro::host
