#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::host {

using Day = std::chrono::year_month_day;

// The automatic backups in the data folder are named by their day,
// "tessaro-2026-12-16.dump", so the folder alone tells what is kept.
std::string daily_backup_name(Day day);
// The day of an automatic backup's name; nothing for any other file (a partial
// one, one the user put there), which rotation therefore never touches.
std::optional<Day> day_of_daily_backup(std::string_view name);

// At most one automatic backup a day: due when none of the names is today's.
bool daily_backup_due(const std::vector<std::string>& names, Day today);

struct RotationPolicy {
    int daily = 7;   // the newest backup of each of the last days that have one
    int weekly = 4;  // the newest backup of each of the last weeks (Monday to Sunday)
};

struct Rotation {
    std::vector<std::string> keep;    // newest first
    std::vector<std::string> remove;  // newest first
};

// Which automatic backups stay. Daily and weekly picks may be the same file, as
// in the usual grandfather-father-son scheme. Counting goes by the days that
// have a backup, not by the calendar, so weeks without use never empty the
// folder; a name dated after `today` (a clock that was wrong) is kept and
// takes no place.
Rotation plan_rotation(const std::vector<std::string>& names, Day today,
                       RotationPolicy policy = {});

// The name of a backup the user asked for, from the local time it was made:
// "Tessaro-Sicherung_2026-12-16_2105.dump".
std::string chosen_backup_name(const std::tm& local);

// The local time as ISO 8601 with its offset, "2026-12-16T21:05:00+01:00",
// as the page's Date reads it.
std::string iso_local_time(const std::tm& local, long offset_seconds);

}  // namespace tessaro::host
