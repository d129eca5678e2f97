/*
 * Derives a server's key pin from its DER certificate with GnuTLS: the public key is taken out,
 * written as DER again, hashed with SHA-256 and handed to key_pin_of_digest.
 */
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/x509.h>

#include "host/connection/key_pin.h"

namespace tessaro::host {

std::optional<std::string> certificate_key_pin(std::string_view der_certificate) {
    // Null marks what was not created, so the cleanup at the end frees only what exists.
    gnutls_x509_crt_t certificate = nullptr;
    gnutls_pubkey_t key = nullptr;
    gnutls_datum_t spki{nullptr, 0};
    std::optional<std::string> pin;
    const gnutls_datum_t der{
        reinterpret_cast<unsigned char*>(const_cast<char*>(der_certificate.data())),
        static_cast<unsigned>(der_certificate.size())};
    unsigned char digest[32];
    // Each step needs the one before it; the first failure ends the chain with pin still empty,
    // and the cleanup runs either way.
    if (gnutls_x509_crt_init(&certificate) == 0 &&
        gnutls_x509_crt_import(certificate, &der, GNUTLS_X509_FMT_DER) == 0 &&
        gnutls_pubkey_init(&key) == 0 && gnutls_pubkey_import_x509(key, certificate, 0) == 0 &&
        gnutls_pubkey_export2(key, GNUTLS_X509_FMT_DER, &spki) == 0 &&
        gnutls_hash_fast(GNUTLS_DIG_SHA256, spki.data, spki.size, digest) == 0)
        pin = key_pin_of_digest({reinterpret_cast<const char*>(digest), sizeof digest});
    if (spki.data) gnutls_free(spki.data);
    if (key) gnutls_pubkey_deinit(key);
    if (certificate) gnutls_x509_crt_deinit(certificate);
    return pin;
}

}  // namespace tessaro::host
