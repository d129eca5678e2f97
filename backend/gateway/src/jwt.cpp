/*
 * Builds and checks compact HS256 tokens, three base64url parts joined by dots. Signing encodes a
 * fixed header and the claims, runs HMAC over that text and appends the digest. Verification goes
 * the other way: split, decode, parse, compare algorithm and signature, and last look at the
 * expiry. No state is kept between calls, so the caller supplies the secret and the current time
 * each time.
 */
#include "jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

#include "request_limits.h"

namespace tessaro::gateway {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmac_sha256(std::string_view data, const std::string& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    // The length is passed because the digest is binary and may contain zero bytes; SHA-256 fills
    // 32 bytes of the buffer.
    return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

// Turns each 3 bytes into 4 characters and writes no '=' padding: 1 leftover byte gives 2
// characters, 2 leftover bytes give 3. "M" (77) becomes "TQ": 77 << 16 yields the indexes 19 and
// 16.
std::string base64url_encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == data.size()) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == data.size()) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    // A single leftover character carries 6 bits, too few for a byte, so no input encodes to such
    // a length.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        else
            return std::nullopt;
        // Bits not yet written wait at the low end of the buffer; older ones shift out at the top,
        // harmless for an unsigned value. "TQ": 19 then 16 gives 1232 with 12 bits, and 1232 >> 4
        // is 77, "M".
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string sign_hs256(const nlohmann::json& claims, const std::string& secret) {
    const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    const std::string signing_input = header + "." + base64url_encode(claims.dump());
    return signing_input + "." + base64url_encode(hmac_sha256(signing_input, secret));
}

JwtCheck verify_hs256(std::string_view token, const std::string& secret, long long now) {
    JwtCheck result;
    const size_t first = token.find('.');
    // Passes npos on when the first dot is missing, so the next check covers both cases.
    const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        result.message = "Expected 3 parts in JWT";
        return result;
    }
    const auto header_text = base64url_decode(token.substr(0, first));
    const auto payload_text = base64url_decode(token.substr(first + 1, second - first - 1));
    const auto signature = base64url_decode(token.substr(second + 1));
    if (!header_text || !payload_text || !signature) {
        result.message = "JWT cannot be decoded";
        return result;
    }
    // Both parts must be JSON objects before any key is looked up.
    const auto header = parse_json_bounded(*header_text).value;
    auto payload = parse_json_bounded(*payload_text).value;
    if (!header.is_object() || !payload.is_object()) {
        result.message = "JWT cannot be decoded";
        return result;
    }
    // The contains() test has to come first, since operator[] on a const json requires the key to
    // exist.
    if (!header.contains("alg") || header["alg"] != "HS256") {
        result.status = JwtCheck::Status::UnsupportedAlgorithm;
        result.message = "Wrong or unsupported encoding algorithm";
        return result;
    }
    // The HMAC covers the encoded text as received, up to the second dot, so key order or spacing
    // in the JSON cannot change the result.
    const std::string expected = hmac_sha256(token.substr(0, second), secret);
    // Sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides;
    // its running time does not depend on where they differ.
    if (signature->size() != expected.size() ||
        CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        result.status = JwtCheck::Status::BadSignature;
        result.message = "JWSError JWSInvalidSignature";
        return result;
    }
    if (payload.contains("exp")) {
        if (!payload["exp"].is_number()) {
            result.message = "The JWT 'exp' claim must be a number";
            return result;
        }
        // A token counts as expired in the very second of its exp: with now = 1000, exp 1000 is
        // refused and 1000.5 passes. A token without exp skips this check.
        if (payload["exp"].get<double>() <= static_cast<double>(now)) {
            result.status = JwtCheck::Status::Expired;
            result.message = "JWT expired";
            return result;
        }
    }
    result.status = JwtCheck::Status::Ok;
    // Claims are filled in here alone, so every failed result leaves them null.
    result.claims = std::move(payload);
    return result;
}

}  // namespace tessaro::gateway
