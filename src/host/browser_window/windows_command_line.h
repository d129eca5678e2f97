#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaro::host {

// One argument written so that a Windows program's command-line parser (the rules of
// CommandLineToArgvW and the C runtime) reads it back unchanged: quotes only where
// needed, backslashes doubled only before a quote.
std::string quote_windows_argument(std::string_view argument);

// The whole command line CreateProcess gets: the program, then each argument.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace tessaro::host
