/*
 * Carries the demo's sign-in data from the seed tool's output to a JSON file in the data folder
 * and back, and onto the console. DemoSeedReader takes the output line by line, and access()
 * yields a DemoAccess only once the set is complete. Reading the JSON follows the same
 * all-or-nothing rule. The seed reader and both JSON directions run over the one table kParts, so
 * they agree about the fields.
 */
#include "host/demo/demo_access.h"

#include <fstream>
#include <sstream>

#include "host/system/private_file.h"

namespace tessaro::host {
namespace {

// One row per field: its name in the seed output, its JSON key and the member that holds it. A new
// DemoAccess field needs a row in kParts, or it is neither read nor saved.
struct Part {
    const char* seed_key;
    const char* json_key;
    std::string DemoAccess::*field;
};

constexpr Part kParts[] = {
    {"TESSARO_DEMO_EMAIL", "email", &DemoAccess::email},
    {"TESSARO_DEMO_PASSWORD", "password", &DemoAccess::password},
    {"TESSARO_DEMO_CHECKIN_ID", "checkinId", &DemoAccess::checkin_id},
    {"TESSARO_DEMO_CHECKIN_PIN", "checkinPin", &DemoAccess::checkin_pin},
    {"TESSARO_DEMO_ORGANIZATION_ID", "organizationId", &DemoAccess::organization_id},
    {"TESSARO_DEMO_RUNNING_EVENT_ID", "eventId", &DemoAccess::event_id},
};

// Drops the carriage return of a Windows line end and trailing blanks; leading ones stay.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

}  // namespace

void DemoSeedReader::line(std::string_view text) {
    text = trimmed(text);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return;
    const auto key = text.substr(0, eq);
    // The value runs from the first '=' to the end, so "TESSARO_DEMO_PASSWORD=a=b" gives "a=b". A
    // key printed twice keeps its last value.
    for (const auto& part : kParts)
        if (key == part.seed_key) values_[std::string(key)] = std::string(text.substr(eq + 1));
}

std::optional<DemoAccess> DemoSeedReader::access() const {
    DemoAccess access;
    for (const auto& part : kParts) {
        const auto found = values_.find(part.seed_key);
        if (found == values_.end() || found->second.empty()) return std::nullopt;
        access.*part.field = found->second;
    }
    return access;
}

nlohmann::json demo_access_json(const DemoAccess& access) {
    auto value = nlohmann::json::object();
    for (const auto& part : kParts) value[part.json_key] = access.*part.field;
    return value;
}

std::optional<DemoAccess> demo_access_from_json(const nlohmann::json& value) {
    // Text that load_demo_access could not parse arrives here as a discarded value, which is no
    // object either.
    if (!value.is_object()) return std::nullopt;
    DemoAccess access;
    for (const auto& part : kParts) {
        const auto found = value.find(part.json_key);
        if (found == value.end() || !found->is_string() || found->get<std::string>().empty())
            return std::nullopt;
        access.*part.field = found->get<std::string>();
    }
    return access;
}

std::filesystem::path demo_access_file(const std::filesystem::path& data_dir) {
    return data_dir / "demo-access.json";
}

bool save_demo_access(const std::filesystem::path& file, const DemoAccess& access) {
    std::error_code ec;
    // A folder that already exists is no error, and ec keeps a failure from throwing.
    std::filesystem::create_directories(file.parent_path(), ec);
    return replace_private_file(file, demo_access_json(access).dump(2) + "\n");
}

std::optional<DemoAccess> load_demo_access(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return demo_access_from_json(nlohmann::json::parse(text.str(), nullptr, false));
}

std::string demo_access_console_text(const DemoAccess& access) {
    std::ostringstream text;
    text << "Tessaro-Demo: Die Demo-Organisation „TSV Musterstadt (Demo)“ ist bereit.\n"
         << "  Büro:     E-Mail " << access.email << ", Passwort " << access.password << '\n'
         << "  Einlass:  Einlass-ID " << access.checkin_id << ", PIN " << access.checkin_pin
         << " (Jahreshauptversammlung)\n"
         << "  Die Startseite zeigt diese Angaben auch im Feld „Demo“.\n";
    return text.str();
}

}  // namespace tessaro::host
