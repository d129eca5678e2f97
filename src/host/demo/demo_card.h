#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaro::host {

// vpcd's default channel in Debian's reader configuration (0x8C7B).
inline constexpr int kDefaultVpcdPort = 35963;

// The port vpcd listens on, from its reader.conf entry (`CHANNELID 0x8C7B` or decimal);
// nullopt when the entry names none.
std::optional<int> vpcd_port_from_config(std::string_view config);

// What the demo start found of the virtual reader; `problem` is empty when the demo card
// can be laid on it.
struct DemoCardFacts {
    bool driver_installed = false;  // vsmartcard-vpcd's pcscd driver
    bool card_program = false;      // tessaro-virtual-card beside the program
    bool card_started = false;
};
std::string demo_card_problem(const DemoCardFacts& facts);

// One request of the door's demo panel, checked: lay a member's card on the reader for a
// moment, lay a blank card there until it is taken away, or take it away.
struct DemoCardRequest {
    enum class Action { present, blank, remove };
    Action action = Action::present;
    std::string member_number;
};
// nullopt with `why` set (German) for anything else.
std::optional<DemoCardRequest> demo_card_request(const nlohmann::json& args, std::string& why);

// The virtual card's control lines that carry the request out, in order. "await-read" stands
// for the time a member's card lies on the reader until the door has read it (a slow machine
// takes its time; a card taken away unread checks nobody in); "await-write" for the time a
// blank card lies there until the door has written it (then it is taken away, so the door
// does not read the new member's card again as a fresh one).
std::vector<std::string> demo_card_script(const DemoCardRequest& request);

// A count of the card's `status` line (`… writes=N reads=M`): "writes" for page writes,
// "reads" for answered reads; nullopt when the line names none.
std::optional<long> card_count(std::string_view status, std::string_view counter);

}  // namespace tessaro::host
