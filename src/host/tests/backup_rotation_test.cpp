/*
 * Checks the naming of backups and the choice of which daily ones stay. The code works on file
 * names alone: a name is parsed back to its day, the days decide whether today's backup is due,
 * and plan_rotation() splits the dated names into keep and remove. Today is passed in rather than
 * taken from the clock, so results do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/backup/backup_rotation.h"

using namespace tessaro::host;

namespace {

Day on(int y, unsigned m, unsigned d) {
    return Day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// Daily backups from `first` to `last` (inclusive), oldest first.
std::vector<std::string> every_day(Day first, Day last) {
    std::vector<std::string> names;
    // Counts in sys_days because a calendar date has no day arithmetic; 2026-12-31 plus one day
    // becomes 2027-01-01.
    for (auto d = std::chrono::sys_days{first}; d <= std::chrono::sys_days{last};
         d += std::chrono::days{1})
        names.push_back(daily_backup_name(Day{d}));
    return names;
}

}  // namespace

TEST(BackupRotation, NamesCarryTheirDay) {
    EXPECT_EQ(daily_backup_name(on(2026, 12, 6)), "tessaro-2026-12-06.dump");
    EXPECT_EQ(day_of_daily_backup("tessaro-2026-12-06.dump"), on(2026, 12, 6));
    // The whole name must match: a .partial suffix, 30 February, a one-digit month and a capital T
    // are each refused.
    for (const char* other :
         {"tessaro-2026-12-06.dump.partial", "tessaro-2026-02-30.dump", "tessaro-2026-1-06.dump",
          "Tessaro-2026-12-06.dump", "tessaro-2026-12-0x.dump", "last.json",
          "Tessaro-Sicherung_2026-12-06_2105.dump", ""})
        EXPECT_EQ(day_of_daily_backup(other), std::nullopt) << other;
}

TEST(BackupRotation, OneAutomaticBackupADay) {
    const auto today = on(2026, 12, 16);
    EXPECT_TRUE(daily_backup_due({}, today));
    EXPECT_TRUE(daily_backup_due({"tessaro-2026-12-15.dump", "last.json"}, today));
    // A partial file does not count as today's backup.
    EXPECT_TRUE(daily_backup_due({"tessaro-2026-12-16.dump.partial"}, today));
    EXPECT_FALSE(daily_backup_due({"tessaro-2026-12-15.dump", "tessaro-2026-12-16.dump"}, today));
}

TEST(BackupRotation, KeepsSevenDaysAndFourWeeks) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        Day today;
        // Listed newest first, since the comparison of the vectors includes their order.
        std::vector<std::string> keep;
    };
    // 2026-12-16 is a Wednesday; its week began on Monday 2026-12-14.
    const auto today = on(2026, 12, 16);
    // For the month from 16 November, the seven newest are 16 to 10 December. The newest of the
    // four weeks are 16, 13 and 6 December and 29 November; the first two are already among the
    // seven, so nine of 31 stay. With gaps, the seven newest days reach back to 2 June and already
    // hold the newest of four weeks, so 1 June and 31 December 2025 go.
    const std::vector<Case> cases{
        {"nothing yet", {}, today, {}},
        {"fewer than seven days keep everything",
         every_day(on(2026, 12, 12), today),
         today,
         {"tessaro-2026-12-16.dump", "tessaro-2026-12-15.dump", "tessaro-2026-12-14.dump",
          "tessaro-2026-12-13.dump", "tessaro-2026-12-12.dump"}},
        {"a month of daily use: the last seven days and the newest of four weeks",
         every_day(on(2026, 11, 16), today),
         today,
         {"tessaro-2026-12-16.dump", "tessaro-2026-12-15.dump", "tessaro-2026-12-14.dump",
          "tessaro-2026-12-13.dump", "tessaro-2026-12-12.dump", "tessaro-2026-12-11.dump",
          "tessaro-2026-12-10.dump", "tessaro-2026-12-06.dump", "tessaro-2026-11-29.dump"}},
        {"weeks without use count by the days that have a backup",
         {"tessaro-2026-06-01.dump", "tessaro-2026-06-02.dump", "tessaro-2026-06-09.dump",
          "tessaro-2026-07-20.dump", "tessaro-2026-09-01.dump", "tessaro-2026-09-03.dump",
          "tessaro-2026-10-05.dump", "tessaro-2026-12-16.dump", "tessaro-2025-12-31.dump"},
         today,
         {"tessaro-2026-12-16.dump", "tessaro-2026-10-05.dump", "tessaro-2026-09-03.dump",
          "tessaro-2026-09-01.dump", "tessaro-2026-07-20.dump", "tessaro-2026-06-09.dump",
          "tessaro-2026-06-02.dump"}},
        {"other files are never touched nor counted",
         {"last.json", "tessaro-2026-12-16.dump.partial", "notiz.txt", "tessaro-2026-12-16.dump"},
         today,
         {"tessaro-2026-12-16.dump"}},
        {"a backup dated after today is kept and takes no place",
         every_day(on(2026, 12, 1), on(2026, 12, 20)),
         today,
         {"tessaro-2026-12-20.dump", "tessaro-2026-12-19.dump", "tessaro-2026-12-18.dump",
          "tessaro-2026-12-17.dump", "tessaro-2026-12-16.dump", "tessaro-2026-12-15.dump",
          "tessaro-2026-12-14.dump", "tessaro-2026-12-13.dump", "tessaro-2026-12-12.dump",
          "tessaro-2026-12-11.dump", "tessaro-2026-12-10.dump", "tessaro-2026-12-06.dump"}},
        {"a year's turn keeps its weeks apart",
         every_day(on(2026, 12, 20), on(2027, 1, 2)),
         on(2027, 1, 2),
         {"tessaro-2027-01-02.dump", "tessaro-2027-01-01.dump", "tessaro-2026-12-31.dump",
          "tessaro-2026-12-30.dump", "tessaro-2026-12-29.dump", "tessaro-2026-12-28.dump",
          "tessaro-2026-12-27.dump", "tessaro-2026-12-20.dump"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rotation = plan_rotation(c.names, c.today);
        EXPECT_EQ(rotation.keep, c.keep);
        // Undated names are left out of the sum: with last.json, notiz.txt, a .partial file and
        // one dump, keep and remove together hold one name.
        size_t dated = 0;
        for (const auto& name : c.names) dated += day_of_daily_backup(name).has_value();
        EXPECT_EQ(rotation.keep.size() + rotation.remove.size(), dated);
        for (const auto& removed : rotation.remove)
            EXPECT_EQ(std::count(c.keep.begin(), c.keep.end(), removed), 0) << removed;
    }
}

TEST(BackupRotation, ChosenBackupsAreNamedByTheirLocalTime) {
    // tm counts years from 1900 and months from 0, so 11 is December.
    std::tm at{};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 11;
    at.tm_mday = 6;
    at.tm_hour = 9;
    at.tm_min = 5;
    at.tm_sec = 7;
    EXPECT_EQ(chosen_backup_name(at), "Tessaro-Sicherung_2026-12-06_0905.dump");
    EXPECT_EQ(iso_local_time(at, 3600), "2026-12-06T09:05:07+01:00");
    EXPECT_EQ(iso_local_time(at, 0), "2026-12-06T09:05:07+00:00");
    // The offset is in seconds: -(10800 + 1800) is -12600, written as -03:30.
    EXPECT_EQ(iso_local_time(at, -(3 * 3600 + 30 * 60)), "2026-12-06T09:05:07-03:30");
}
