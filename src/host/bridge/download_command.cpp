#include "host/bridge/download_command.h"

#include <optional>

#include "host/bridge/base64.h"

namespace tessaro::host {
namespace {

std::optional<std::string> text(const nlohmann::json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
    return args[key].get<std::string>();
}

std::optional<std::string> bytes_of(const nlohmann::json& args) {
    const auto data = text(args, "data");
    return data ? decode_base64(*data) : std::nullopt;
}

}  // namespace

void register_download_command(CommandRegistry& registry, DownloadSaver save) {
    registry.add({"save_download",
                  {{"fileName", "string"}, {"data", "string"}},
                  false,
                  [](const nlohmann::json& args) -> std::string {
                      if (text(args, "fileName") && bytes_of(args)) return {};
                      return "Befehl save_download: fileName und data erwartet";
                  },
                  answering([save = std::move(save)](const nlohmann::json& args) {
                      return save(*text(args, "fileName"), *bytes_of(args));
                  })});
}

}  // namespace tessaro::host
