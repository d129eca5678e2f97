#pragma once

#include <string_view>

namespace tessaro::host {

// Only these addresses may leave the window for the system's default handler
// (browser, mail program, telephony); anything else could launch arbitrary
// local handlers.
bool is_external_link(std::string_view url);

}  // namespace tessaro::host
