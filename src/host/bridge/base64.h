#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaro::host {

// Standard Base64 with padding, as the page's btoa() writes it; nullopt for
// anything else.
std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace tessaro::host
