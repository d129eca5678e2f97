#include "host/download_name.h"

namespace tessaro::host {

std::string safe_download_name(std::string_view suggested) {
    // Keep only the last path component, whichever separator the page used.
    const auto cut = suggested.find_last_of("/\\");
    if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
    std::string name;
    for (char c : suggested) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        name += c;
    }
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "download" : name;
}

std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    auto candidate = folder / name;
    if (!exists(candidate)) return candidate;
    const std::filesystem::path plain(name);
    const auto stem = plain.stem().string();
    const auto ext = plain.extension().string();
    for (int n = 1;; ++n) {
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
        if (!exists(candidate)) return candidate;
    }
}

nlohmann::json download_report(std::string_view file_name, const std::filesystem::path& target,
                               bool saved) {
    nlohmann::json report{{"file_name", std::string(file_name)}, {"success", saved}};
    if (saved) {
        report["path"] = target.string();
    } else {
        const auto folder = target.parent_path().filename().string();
        report["message"] = "Die Datei konnte nicht im Ordner " +
                            (folder.empty() ? std::string("Downloads") : folder) +
                            " gespeichert werden. Bitte prüfe, ob der Ordner beschreibbar ist.";
    }
    return report;
}

}  // namespace tessaro::host
