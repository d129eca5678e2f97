#pragma once

#include <functional>
#include <string>

#include "host/bridge/command_registry.h"

namespace tessaro::host {

// Writes a download the page handed over and reports it to the page; `bytes` are
// the decoded file, `file_name` is the page's suggestion, not yet made safe.
using DownloadSaver =
    std::function<CommandOutcome(const std::string& file_name, const std::string& bytes)>;

// save_download, for windows whose page cannot save files itself: the page sends the
// file as base64 text.
void register_download_command(CommandRegistry& registry, DownloadSaver save);

}  // namespace tessaro::host
