/*
 * Creates and loads the installation's signing secret and the publishable key signed with it, and
 * offers random tokens and SHA-256 digests as text. The secret comes first, because the
 * publishable key is checked against it and reissued if it does not fit. Files are created
 * exclusively and then read back, so the stored content counts, not what this process generated.
 */
#include "secrets.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "jwt.h"

namespace tessaro::gateway {
namespace {

// A missing or unreadable file gives an empty string, not an error, so callers must check the
// content. Trimming removes the newline that write_new_file appends.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Creates the file only if it does not exist yet, so two starts never overwrite each other.
bool write_new_file(const std::string& path, const std::string& content, mode_t mode) {
    // O_EXCL makes checking and creating one step. The umask may cut the mode given here, which is
    // why fchmod sets it again below.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw std::runtime_error("Datei " + path +
                                 " kann nicht angelegt werden: " + std::strerror(errno));
    }
    const std::string line = content + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::fchmod(fd, mode);
    ::close(fd);
    if (!ok) throw std::runtime_error("Datei " + path + " kann nicht geschrieben werden");
    return true;
}

// Writes two digits per byte, high half first, so 0x0a becomes 0a and the length is always 2n.
std::string hex(const unsigned char* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace

// The argument counts random bytes before encoding, so the returned text is longer.
std::string random_token(size_t bytes) {
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("Zufallszahlen nicht verfügbar");
    return base64url_encode(buffer);
}

// SHA-256 fills 32 bytes of the buffer, which gives 64 lower-case digits.
std::string sha256_hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    return hex(digest, len);
}

InstallationKeys load_or_create_keys(const std::string& data_dir) {
    if (::mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Datenordner " + data_dir +
                                 " kann nicht angelegt werden: " + std::strerror(errno));
    InstallationKeys keys;
    const std::string secret_path = data_dir + "/jwt-secret";
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("Zufallszahlen nicht verfügbar");
    // On later starts the file exists, the call returns false and the fresh random bytes are
    // dropped.
    write_new_file(secret_path, hex(raw, sizeof raw), 0600);
    struct stat st {};
    // 077 selects the group and other bits: a file with mode 0644 leaves 044 and is set back to
    // 0600.
    if (::stat(secret_path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(secret_path.c_str(), 0600);
    keys.jwt_secret = read_file(secret_path);
    // A generated secret has 64 characters; this catches a truncated or hand-written file.
    if (keys.jwt_secret.size() < 32)
        throw std::runtime_error("Signaturschlüssel in " + secret_path + " ist zu kurz");

    const std::string key_path = data_dir + "/publishable-key";
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    std::string key = read_file(key_path);
    const auto check = verify_hs256(key, keys.jwt_secret, now);
    // Replaces the key if it does not verify under the current secret, for instance after the
    // secret changed, or if its role is not anon.
    if (check.status != JwtCheck::Status::Ok || check.claims.value("role", "") != "anon") {
        // Valid for 3650 days. The old file is unlinked afterwards because write_new_file leaves
        // an existing one untouched.
        const std::string fresh = sign_hs256({{"iss", "tessaro"},
                                              {"role", "anon"},
                                              {"iat", now},
                                              {"exp", now + 10LL * 365 * 24 * 3600}},
                                             keys.jwt_secret);
        ::unlink(key_path.c_str());
        write_new_file(key_path, fresh, 0644);
        key = read_file(key_path);
    }
    keys.publishable_key = key;
    return keys;
}

}  // namespace tessaro::gateway
