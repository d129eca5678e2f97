#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaro::host {

// The way into the demo organization: its office sign-in and its running meeting's door.
// The password is a throwaway one made for the demo, meant to be shown to whoever
// started it.
struct DemoAccess {
    std::string email;
    std::string password;
    std::string checkin_id;
    std::string checkin_pin;
    std::string organization_id;
    std::string event_id;

    bool operator==(const DemoAccess&) const = default;
};

// Collects the seed's `TESSARO_DEMO_*=value` lines from the backend tool's output; the
// progress and comment lines around them are ignored.
class DemoSeedReader {
public:
    void line(std::string_view text);
    // Set once every part of the way in was printed.
    std::optional<DemoAccess> access() const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The form the page and the demo file hold: camel-cased keys.
nlohmann::json demo_access_json(const DemoAccess& access);
// nullopt unless every part is a non-empty text.
std::optional<DemoAccess> demo_access_from_json(const nlohmann::json& value);

// Kept in the data folder so a second window, joining a running backend that seeded
// nothing new, still shows the way in.
std::filesystem::path demo_access_file(const std::filesystem::path& data_dir);
bool save_demo_access(const std::filesystem::path& file, const DemoAccess& access);
std::optional<DemoAccess> load_demo_access(const std::filesystem::path& file);

// What the console says after a demo start, in German.
std::string demo_access_console_text(const DemoAccess& access);

}  // namespace tessaro::host
