#include "host/backup/backup_rotation.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tessaro::host {
namespace {

constexpr std::string_view kDailyPrefix = "tessaro-";
constexpr std::string_view kDailySuffix = ".dump";

std::optional<unsigned> digits(std::string_view text) {
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// The Monday of the day's week names the week.
std::chrono::sys_days week_of(Day day) {
    const std::chrono::sys_days days{day};
    const auto since_monday = std::chrono::weekday{days} - std::chrono::Monday;
    return days - since_monday;
}

}  // namespace

std::string daily_backup_name(Day day) {
    char text[64];
    std::snprintf(text, sizeof text, "tessaro-%04d-%02u-%02u.dump", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::optional<Day> day_of_daily_backup(std::string_view name) {
    // tessaro-YYYY-MM-DD.dump
    if (name.size() != kDailyPrefix.size() + 10 + kDailySuffix.size() ||
        !name.starts_with(kDailyPrefix) || !name.ends_with(kDailySuffix))
        return std::nullopt;
    const auto date = name.substr(kDailyPrefix.size(), 10);
    if (date[4] != '-' || date[7] != '-') return std::nullopt;
    const auto y = digits(date.substr(0, 4));
    const auto m = digits(date.substr(5, 2));
    const auto d = digits(date.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    const Day day{std::chrono::year{static_cast<int>(*y)}, std::chrono::month{*m},
                  std::chrono::day{*d}};
    if (!day.ok()) return std::nullopt;
    return day;
}

bool daily_backup_due(const std::vector<std::string>& names, Day today) {
    return std::none_of(names.begin(), names.end(), [today](const std::string& name) {
        const auto day = day_of_daily_backup(name);
        return day && *day == today;
    });
}

Rotation plan_rotation(const std::vector<std::string>& names, Day today, RotationPolicy policy) {
    struct Dated {
        Day day;
        std::string name;
    };
    std::vector<Dated> dated;
    for (const auto& name : names)
        if (const auto day = day_of_daily_backup(name)) dated.push_back({*day, name});
    std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        return a.day != b.day ? a.day > b.day : a.name > b.name;
    });

    Rotation rotation;
    std::set<std::chrono::sys_days> days_kept, weeks_kept;
    for (const auto& [day, name] : dated) {
        bool keep = day > today;
        if (!keep && static_cast<int>(days_kept.size()) < policy.daily &&
            days_kept.insert(std::chrono::sys_days{day}).second)
            keep = true;
        if (day <= today && static_cast<int>(weeks_kept.size()) < policy.weekly &&
            weeks_kept.insert(week_of(day)).second)
            keep = true;
        (keep ? rotation.keep : rotation.remove).push_back(name);
    }
    return rotation;
}

std::string chosen_backup_name(const std::tm& local) {
    char text[96];
    std::snprintf(text, sizeof text, "Tessaro-Sicherung_%04d-%02d-%02d_%02d%02d.dump",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min);
    return text;
}

std::string iso_local_time(const std::tm& local, long offset_seconds) {
    const char sign = offset_seconds < 0 ? '-' : '+';
    // Offsets lie within a day.
    const int offset =
        static_cast<int>((offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60 % (24 * 60));
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

}  // namespace tessaro::host
