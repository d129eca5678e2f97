#pragma once

#include <string>

namespace tessaro::virtual_card {

// Sends one command line to a running virtual card over its control socket and
// returns the reply line ("ok …" or "error …"). Throws std::runtime_error when
// the socket cannot be reached.
std::string send_control(const std::string& socket_path, const std::string& command);

}  // namespace tessaro::virtual_card
