/*
 * Holds the decisions behind the demo's virtual card without doing input or output: callers hand
 * in texts and facts and get back a port, a message, a checked request or a count. A command's
 * JSON goes through demo_card_request first, and demo_card_script turns the accepted request into
 * control lines. The script does not check the member number again, so a request built elsewhere
 * must keep to the same characters.
 */
#include "host/demo/demo_card.h"

#include <cctype>
#include <sstream>

namespace tessaro::host {
namespace {

// Member numbers are short printable texts; nothing else may reach the card's control line.
bool plain_member_number(const std::string& number) {
    // With no space or line break admitted, the number cannot end its control line early or add a
    // second one.
    if (number.empty() || number.size() > 16) return false;
    for (const unsigned char c : number)
        if (!std::isalnum(c) && c != '-' && c != '/' && c != '.') return false;
    return true;
}

}  // namespace

std::optional<int> vpcd_port_from_config(std::string_view config) {
    std::istringstream lines{std::string(config)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        // The first CHANNELID with a value decides: if that value is unusable the result is
        // nullopt, and later lines are not looked at.
        if (key != "CHANNELID" || value.empty()) continue;
        try {
            std::size_t used = 0;
            // Base 0 makes stol go by the prefix, so 0x8C7B and 35963 give the same port; used
            // must reach the end, which turns down "35963abc".
            const long port = std::stol(value, &used, 0);
            if (used == value.size() && port > 0 && port < 65535) return static_cast<int>(port);
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string demo_card_problem(const DemoCardFacts& facts) {
    // Only the first obstacle is reported, in the order the user has to clear them: driver,
    // program, start.
    if (!facts.driver_installed)
        return "Für die Demo-Karte fehlt der virtuelle Kartenleser. Installiere ihn mit "
               "„sudo apt install vsmartcard-vpcd pcscd“ und starte Tessaro dann neu mit "
               "--seed-demo.";
    if (!facts.card_program)
        return "Die virtuelle Mitgliedskarte (tessaro-virtual-card) fehlt in dieser "
               "Installation. Baue sie mit scripts/build.sh oder installiere das Paket neu.";
    if (!facts.card_started)
        return "Die virtuelle Mitgliedskarte konnte nicht gestartet werden. Starte Tessaro "
               "neu mit --seed-demo.";
    return "";
}

std::optional<DemoCardRequest> demo_card_request(const nlohmann::json& args, std::string& why) {
    const auto action = args.is_object() ? args.find("action") : args.end();
    if (!args.is_object() || action == args.end() || !action->is_string()) {
        why = "Befehl demo_card: Argument action fehlt";
        return std::nullopt;
    }
    DemoCardRequest request;
    const auto name = action->get<std::string>();
    if (name == "blank") {
        request.action = DemoCardRequest::Action::blank;
        return request;
    }
    if (name == "remove") {
        request.action = DemoCardRequest::Action::remove;
        return request;
    }
    if (name != "present") {
        why = "Befehl demo_card: unbekannte action " + name;
        return std::nullopt;
    }
    const auto number = args.find("memberNumber");
    if (number == args.end() || !number->is_string() ||
        !plain_member_number(number->get<std::string>())) {
        why = "Befehl demo_card: memberNumber muss eine Mitgliedsnummer sein";
        return std::nullopt;
    }
    // The action is still at its default, present.
    request.member_number = number->get<std::string>();
    return request;
}

std::vector<std::string> demo_card_script(const DemoCardRequest& request) {
    switch (request.action) {
        case DemoCardRequest::Action::present:
            // The leading remove takes off a card that may still lie there from an earlier
            // request.
            return {"remove", "number " + request.member_number, "place", "await-read", "remove"};
        case DemoCardRequest::Action::blank:
            return {"remove", "blank", "place", "await-write", "remove"};
        case DemoCardRequest::Action::remove:
            return {"remove"};
    }
    return {};
}

std::optional<long> card_count(std::string_view status, std::string_view counter) {
    // The leading blank keeps a counter from matching the tail of a longer name. In "card writes=2
    // reads=15", "reads" gives 15, and "writes" gives 2 because counting stops at the first
    // non-digit.
    const std::string key = " " + std::string(counter) + "=";
    const auto at = status.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const auto digits = status.substr(at + key.size());
    long count = 0;
    std::size_t used = 0;
    for (; used < digits.size() && std::isdigit(static_cast<unsigned char>(digits[used])); ++used)
        count = count * 10 + (digits[used] - '0');
    if (used == 0) return std::nullopt;
    return count;
}

}  // namespace tessaro::host
