#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessaro::windows {

// Hands a link from the page to the system's default handler (ShellExecuteW "open"), but
// only a link the host's link filter lets out; anything else could start a local program.
// `launch` gets the address in UTF-16 and says whether the shell took it; tests give
// their own. False when the filter refused the link or the shell could not open it.
using ShellLauncher = std::function<bool(const std::wstring&)>;
bool open_external_link(std::string_view url, const ShellLauncher& launch);
bool open_external_link(std::string_view url);

}  // namespace tessaro::windows
