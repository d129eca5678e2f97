#pragma once
#include <string>

namespace tessaro::gateway {

struct InstallationKeys {
    std::string jwt_secret;       // DIR/jwt-secret, mode 0600
    std::string publishable_key;  // DIR/publishable-key: an anon JWT, public by design
};

// Reads the installation's keys from `data_dir`, creating them on first start.
// Throws std::runtime_error with a German message when the folder cannot be used.
InstallationKeys load_or_create_keys(const std::string& data_dir);

std::string random_token(size_t bytes);  // base64url of cryptographically random bytes
std::string sha256_hex(const std::string& text);

}  // namespace tessaro::gateway
