// Key pins read by CryptoAPI: the hash of the certificate's SubjectPublicKeyInfo as DER.
#include "text/utf16.h"

#include <wincrypt.h>

#include "host/connection/key_pin.h"

namespace tessaro::host {

std::optional<std::string> certificate_key_pin(std::string_view der_certificate) {
    PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_certificate.data()),
        static_cast<DWORD>(der_certificate.size()));
    if (!certificate) return std::nullopt;
    BYTE digest[32];
    DWORD size = sizeof digest;
    const bool hashed =
        ::CryptHashPublicKeyInfo(0, CALG_SHA_256, 0, X509_ASN_ENCODING,
                                 &certificate->pCertInfo->SubjectPublicKeyInfo, digest, &size) &&
        size == sizeof digest;
    ::CertFreeCertificateContext(certificate);
    if (!hashed) return std::nullopt;
    return key_pin_of_digest({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace tessaro::host
