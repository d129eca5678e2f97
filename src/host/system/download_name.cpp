#include "host/system/download_name.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/system/utf8_path.h"

namespace tessaro::host {
namespace {

// Windows refuses these characters in names ("a:b" would even name a hidden stream of
// "a"); one rule on every system keeps a list's name the same wherever it is saved.
bool is_reserved_character(char c) {
    return std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos;
}

// Windows' device names, with or without an extension, open a device instead of a file.
bool is_device_name(const std::string& name) {
    static constexpr std::array<std::string_view, 22> kDevices{
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    // Keep only the last path component, whichever separator the page used.
    const auto cut = suggested.find_last_of("/\\");
    if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
    std::string name;
    for (char c : suggested) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        name += is_reserved_character(c) ? '_' : c;
    }
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) return "download";
    return is_device_name(name) ? "_" + name : name;
}

std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    auto candidate = folder / path_from_utf8(name);
    if (!exists(candidate)) return candidate;
    const auto plain = path_from_utf8(name);
    const auto stem = path_to_utf8(plain.stem());
    const auto ext = path_to_utf8(plain.extension());
    for (int n = 1;; ++n) {
        candidate = folder / path_from_utf8(stem + " (" + std::to_string(n) + ")" + ext);
        if (!exists(candidate)) return candidate;
    }
}

nlohmann::json download_report(std::string_view file_name, const std::filesystem::path& target,
                               bool saved) {
    nlohmann::json report{{"file_name", std::string(file_name)}, {"success", saved}};
    if (saved) {
        report["path"] = path_to_utf8(target);
    } else {
        const auto folder = path_to_utf8(target.parent_path().filename());
        report["message"] = "Die Datei konnte nicht im Ordner " +
                            (folder.empty() ? std::string("Downloads") : folder) +
                            " gespeichert werden. Bitte prüfe, ob der Ordner beschreibbar ist.";
    }
    return report;
}

}  // namespace tessaro::host
