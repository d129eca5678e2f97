#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaro::host {

class CommandRegistry;

// What a journal holds: its movements oldest first, and how many lines could not be read
// (a line a power cut broke off while it was written).
struct JournalContent {
    std::vector<nlohmann::ordered_json> movements;
    std::size_t damaged = 0;
};

// The door's journal of movements it made while the server could not be reached, one file
// per meeting in `folder` (the program's data folder), one JSON line per movement. A line
// reaches the disk before the door shows the movement, so a killed program, a power cut or a
// restart keeps it; the page removes what the server took. Calls may come from several
// worker threads at once.
class DoorJournal {
public:
    explicit DoorJournal(std::filesystem::path folder);

    // "" once the movement is on the disk, else the German reason; `waiting` is then the
    // number of movements the journal holds.
    std::string append(const std::string& event_id, const nlohmann::json& movement,
                       std::size_t& waiting);
    JournalContent read(const std::string& event_id) const;
    // Drops the movements with these ids. Lines that could not be read go into a file of
    // their own beside the journal, so nothing is lost and they are reported only once.
    std::string remove(const std::string& event_id, const std::set<std::string>& ids,
                       std::size_t& waiting);

    // door_journal_append, door_journal_read and door_journal_remove; the registry must not
    // outlive this.
    void register_in(CommandRegistry& registry);

    std::filesystem::path file_of(const std::string& event_id) const;

private:
    JournalContent read_locked(const std::string& event_id, std::string* damaged_lines) const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
};

// A meeting's id as the server writes it (lowercase UUID): the only thing that names a file.
bool is_meeting_id(std::string_view text);

// Why the page's movement cannot go into the journal, or "" when it can: an id, the member
// number, "in"/"out", the time as an ISO 8601 UTC text, "card"/"hand", the door's name.
std::string movement_problem(const nlohmann::json& movement);

}  // namespace tessaro::host
