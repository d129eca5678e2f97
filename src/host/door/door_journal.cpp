/*
 * Keeps a meeting's door movements in a file with one line each and offers append, read and remove
 * as commands. Incoming movements pass movement_problem before they are written, and lines read
 * back pass it again, so a damaged line is counted and not handed on. No movement is cached in
 * memory: what the journal holds is read from disk anew under mutex_. append adds at the end,
 * while remove rewrites what is left. Methods holding the lock use read_locked, because read would
 * lock the same mutex a second time.
 */
#include "host/door/door_journal.h"

#include <fstream>
#include <sstream>

#include "host/bridge/command_registry.h"
#include "host/system/durable_file.h"
#include "host/system/private_file.h"

namespace tessaro::host {
namespace {

constexpr std::size_t kMaxMemberNumberBytes = 16;
constexpr std::size_t kMaxDoorNameBytes = 240;  // 60 characters of up to four bytes

// Capitals are refused, so an id has one spelling and therefore one file.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "2026-03-22T18:04:05.123Z", as the page's Date writes it; the fraction may be absent.
bool is_utc_time(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    // The 19 characters of the shape plus "Z" make at least 20; a point and up to six digits bring
    // it to 27 at most. The example above has 24.
    if (text.size() < kShape.size() + 1 || text.size() > kShape.size() + 8) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == 'd' ? !is_digit(text[i]) : text[i] != kShape[i]) return false;
    auto rest = text.substr(kShape.size());
    if (rest.back() != 'Z') return false;
    rest.remove_suffix(1);
    if (rest.empty()) return true;
    if (rest.front() != '.' || rest.size() < 2) return false;
    for (char c : rest.substr(1))
        if (!is_digit(c)) return false;
    return true;
}

bool has_control_characters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Null stands for both missing and not a text, so callers need one test. The pointer leads into
// object and must not outlive it.
const nlohmann::json* text_field(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

// The line the journal keeps: the checked fields only, in one order.
nlohmann::ordered_json journal_line(const std::string& event_id, const nlohmann::json& movement) {
    // An absent door is stored as an empty text, because readable_line counts a line without the
    // field as damaged.
    return {{"id", movement.at("id")},
            {"event", event_id},
            {"member_number", movement.at("memberNumber")},
            {"direction", movement.at("direction")},
            {"at", movement.at("at")},
            {"source", movement.at("source")},
            {"door", movement.value("door", std::string())}};
}

// A line read back: it must be whole JSON of this meeting with every field in shape.
bool readable_line(const nlohmann::json& line, const std::string& event_id) {
    if (!line.is_object()) return false;
    const auto* event = text_field(line, "event");
    // A line of another meeting counts as damaged even when it is otherwise whole.
    if (!event || *event != event_id) return false;
    // Gives the stored fields the page's names again so that movement_problem can judge them. A
    // missing field becomes null, which fails there.
    nlohmann::json as_page = {{"id", line.value("id", nlohmann::json())},
                              {"memberNumber", line.value("member_number", nlohmann::json())},
                              {"direction", line.value("direction", nlohmann::json())},
                              {"at", line.value("at", nlohmann::json())},
                              {"source", line.value("source", nlohmann::json())},
                              {"door", line.value("door", nlohmann::json())}};
    return movement_problem(as_page).empty();
}

bool ends_in_newline(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    // A missing or empty file has no broken line to close, so it counts as ended.
    if (!in || in.tellg() <= 0) return true;
    in.seekg(-1, std::ios::end);
    return in.get() == '\n';
}

// The handlers take eventId with at() and get(), which throw on a missing or wrongly typed value,
// so this check has to pass first.
std::string meeting_problem(const nlohmann::json& args, const char* command) {
    if (!args.is_object() || !args.contains("eventId") || !args.at("eventId").is_string() ||
        !is_meeting_id(args.at("eventId").get<std::string>()))
        return std::string("Befehl ") + command +
               ": Argument eventId muss die ID einer Sitzung sein";
    return {};
}

}  // namespace

bool is_meeting_id(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Dashes at 8, 13, 18 and 23 leave groups of 8, 4, 4, 4 and 12 digits. No slash or point
        // gets through, so a file name made from the id stays inside the folder.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

// Returns the first problem it meets. It judges new movements and, through readable_line, stored
// ones too, so a stricter rule here turns lines already on disk into damaged ones.
std::string movement_problem(const nlohmann::json& movement) {
    if (!movement.is_object()) return "Die Buchung ist kein Objekt.";
    const auto* id = text_field(movement, "id");
    if (!id || !is_meeting_id(id->get_ref<const std::string&>()))
        return "Die Buchung hat keine gültige ID.";
    const auto* number = text_field(movement, "memberNumber");
    if (!number || number->get_ref<const std::string&>().empty() ||
        number->get_ref<const std::string&>().size() > kMaxMemberNumberBytes ||
        has_control_characters(number->get_ref<const std::string&>()))
        return "Die Buchung hat keine gültige Mitgliedsnummer.";
    const auto* direction = text_field(movement, "direction");
    if (!direction || (*direction != "in" && *direction != "out"))
        return "Die Buchung hat keine Richtung (in oder out).";
    const auto* at = text_field(movement, "at");
    if (!at || !is_utc_time(at->get_ref<const std::string&>()))
        return "Die Buchung hat keine gültige Zeit.";
    const auto* source = text_field(movement, "source");
    if (!source || (*source != "card" && *source != "hand"))
        return "Die Buchung sagt nicht, ob Karte oder Hand.";
    if (movement.contains("door")) {
        const auto* door = text_field(movement, "door");
        if (!door || door->get_ref<const std::string&>().size() > kMaxDoorNameBytes ||
            has_control_characters(door->get_ref<const std::string&>()))
            return "Der Name des Einlasses ist ungültig.";
    }
    return {};
}

DoorJournal::DoorJournal(std::filesystem::path folder) : folder_(std::move(folder)) {}

// append, read and remove test event_id with is_meeting_id before it becomes a file name here.
std::filesystem::path DoorJournal::file_of(const std::string& event_id) const {
    return folder_ / (event_id + ".jsonl");
}

std::string DoorJournal::append(const std::string& event_id, const nlohmann::json& movement,
                                std::size_t& waiting) {
    if (!is_meeting_id(event_id)) return "Die Sitzung ist unbekannt.";
    if (auto problem = movement_problem(movement); !problem.empty()) return problem;
    std::lock_guard lock(mutex_);
    // create_directories returns true only when it made the folder, so one that already exists
    // keeps the rights it has.
    std::error_code error;
    // The journal names members: the folder is the user's alone, like its files.
    if (std::filesystem::create_directories(folder_, error))
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    const auto file = file_of(event_id);
    // A line a power cut broke off gets its end first, so the new one stays whole.
    std::string text = ends_in_newline(file) ? "" : "\n";
    // Indent -1 keeps the JSON on one line, as the format needs, and the replace handler
    // substitutes invalid UTF-8 where dump would otherwise throw.
    text += journal_line(event_id, movement)
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    if (!append_durably(file, text))
        return "Die Buchung konnte nicht auf die Festplatte geschrieben werden.";
    // Counted from the file and not as the old number plus one: a movement sent twice has two
    // lines but counts once.
    waiting = read_locked(event_id, nullptr).movements.size();
    return {};
}

// The caller must hold mutex_. A missing file gives an empty result. damaged_lines may be null;
// otherwise the unreadable lines are added to it as they stand, for remove to set aside.
JournalContent DoorJournal::read_locked(const std::string& event_id,
                                        std::string* damaged_lines) const {
    JournalContent content;
    std::ifstream in(file_of(event_id), std::ios::binary);
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !readable_line(parsed, event_id)) {
            ++content.damaged;
            if (damaged_lines) *damaged_lines += line + '\n';
            continue;
        }
        // the same movement twice is one movement (a line rewritten after a failed remove)
        if (!seen.insert(parsed.at("id").get<std::string>()).second) continue;
        // Parsed again as ordered_json because plain json sorts its keys; remove can then write a
        // kept line in the field order journal_line gave it.
        content.movements.push_back(nlohmann::ordered_json::parse(line));
    }
    return content;
}

JournalContent DoorJournal::read(const std::string& event_id) const {
    if (!is_meeting_id(event_id)) return {};
    std::lock_guard lock(mutex_);
    return read_locked(event_id, nullptr);
}

std::string DoorJournal::remove(const std::string& event_id, const std::set<std::string>& ids,
                                std::size_t& waiting) {
    if (!is_meeting_id(event_id)) return "Die Sitzung ist unbekannt.";
    std::lock_guard lock(mutex_);
    std::string damaged;
    const auto content = read_locked(event_id, &damaged);
    std::string kept;
    waiting = 0;
    for (const auto& movement : content.movements) {
        // Ids the journal does not hold have no effect. With movements A, B and C and the ids A
        // and X, B and C are kept and waiting ends at 2.
        if (ids.count(movement.at("id").get<std::string>())) continue;
        kept += movement.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
        ++waiting;
    }
    // This must come before the journal is rewritten, because kept lacks the damaged lines. If it
    // fails, the journal is still as it was and the call can be repeated.
    if (!damaged.empty() && !append_durably(folder_ / (event_id + ".damaged.txt"), damaged))
        return "Die beschädigten Zeilen des Journals konnten nicht beiseitegelegt werden.";
    const auto file = file_of(event_id);
    std::error_code error;
    // With nothing left the file is deleted; that it was not there in the first place is no error.
    if (kept.empty()) {
        std::filesystem::remove(file, error);
        return error ? "Das Journal konnte nicht geleert werden." : "";
    }
    if (!replace_private_file(file, kept)) return "Das Journal konnte nicht geschrieben werden.";
    return {};
}

void DoorJournal::register_in(CommandRegistry& registry) {
    registry.add(
        {"door_journal_append",
         {{"eventId", "string"}, {"movement", "object"}},
         true,
         [](const nlohmann::json& args) { return meeting_problem(args, "door_journal_append"); },
         answering([this](const nlohmann::json& args) {
             std::size_t waiting = 0;
             // A missing movement becomes null, which movement_problem refuses with a message. A
             // refusal or a failed write goes back as an answer with saved set to false.
             const auto problem = append(args.at("eventId").get<std::string>(),
                                         args.value("movement", nlohmann::json()), waiting);
             if (!problem.empty()) return answered({{"saved", false}, {"message", problem}});
             return answered({{"saved", true}, {"waiting", waiting}});
         })});
    registry.add(
        {"door_journal_read",
         {{"eventId", "string"}},
         true,
         [](const nlohmann::json& args) { return meeting_problem(args, "door_journal_read"); },
         answering([this](const nlohmann::json& args) {
             const auto content = read(args.at("eventId").get<std::string>());
             return answered({{"movements", content.movements}, {"damaged", content.damaged}});
         })});
    registry.add(
        {"door_journal_remove",
         {{"eventId", "string"}, {"ids", "array"}},
         true,
         [](const nlohmann::json& args) -> std::string {
             if (auto problem = meeting_problem(args, "door_journal_remove"); !problem.empty())
                 return problem;
             if (!args.contains("ids") || !args.at("ids").is_array())
                 return "Befehl door_journal_remove: Argument ids muss eine Liste sein";
             // The handler reads the ids with get<std::string>(), which throws on other types.
             for (const auto& id : args.at("ids"))
                 if (!id.is_string())
                     return "Befehl door_journal_remove: Argument ids muss Texte enthalten";
             return {};
         },
         answering([this](const nlohmann::json& args) {
             std::set<std::string> ids;
             for (const auto& id : args.at("ids")) ids.insert(id.get<std::string>());
             std::size_t waiting = 0;
             const auto problem = remove(args.at("eventId").get<std::string>(), ids, waiting);
             if (!problem.empty()) return answered({{"removed", false}, {"message", problem}});
             return answered({{"removed", true}, {"waiting", waiting}});
         })});
}

}  // namespace tessaro::host
