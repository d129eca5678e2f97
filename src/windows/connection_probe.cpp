// The health request through WinHTTP, which honours the system's proxy and certificates.
#include "text/utf16.h"

#include <wincrypt.h>
#include <winhttp.h>

#include "host/connection/connection_probe.h"
#include "host/connection/key_pin.h"

namespace tessaro::host {

using windows::to_utf16;

ProbeFacts probe_health(const Connection& connection, std::chrono::seconds timeout) {
    ProbeFacts facts;
    const auto url = to_utf16(normalized_url(connection.url) + "/auth/v1/health");
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return facts;
    const std::wstring host_name(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    HINTERNET session = ::WinHttpOpen(L"Tessaro", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET server =
        session ? ::WinHttpConnect(session, host_name.c_str(), parts.nPort, 0) : nullptr;
    HINTERNET request = server ? ::WinHttpOpenRequest(
                                     server, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0)
                               : nullptr;
    if (session) {
        const auto ms = static_cast<int>(timeout.count() * 1000);
        ::WinHttpSetTimeouts(session, ms, ms, ms, ms);
    }
    facts.server = windows::to_utf8(host_name);
    const bool pinned = !connection.pin.empty();
    if (request && pinned) {
        // A paired server is trusted by its key alone: its certificate need not come from an
        // authority Windows knows; the key is checked below before anything is read. (Only
        // the publishable key, which every client holds, has gone out by then.)
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                      SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                      SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        ::WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    const auto key_header = to_utf16("apikey: " + connection.key);
    const bool sent = request && ::WinHttpSendRequest(request, key_header.c_str(),
                                                      static_cast<DWORD>(key_header.size()),
                                                      WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    std::string certificate;
    if (sent && pinned) {
        PCCERT_CONTEXT context = nullptr;
        DWORD size = sizeof context;
        if (::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &context, &size) &&
            context) {
            certificate.assign(reinterpret_cast<const char*>(context->pbCertEncoded),
                               context->cbCertEncoded);
            ::CertFreeCertificateContext(context);
        }
    }
    const bool pin_refused = sent && pinned && certificate_key_pin(certificate) != connection.pin;
    const bool answered = sent && !pin_refused && ::WinHttpReceiveResponse(request, nullptr);
    if (pin_refused) {
        facts.transport = ProbeFacts::Transport::pin_mismatch;
    } else if (!answered) {
        const DWORD error = ::GetLastError();
        facts.transport = (error == ERROR_WINHTTP_SECURE_FAILURE ||
                           error == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID ||
                           error == ERROR_WINHTTP_SECURE_CERT_CN_INVALID ||
                           error == ERROR_WINHTTP_SECURE_INVALID_CA ||
                           error == ERROR_WINHTTP_SECURE_CERT_REV_FAILED)
                              ? ProbeFacts::Transport::certificate
                              : ProbeFacts::Transport::unreachable;
    } else {
        facts.transport = ProbeFacts::Transport::answered;
        facts.certificate = certificate;
        DWORD status = 0;
        DWORD size = sizeof(status);
        ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                              WINHTTP_NO_HEADER_INDEX);
        facts.status = static_cast<int>(status);
        // A health answer is a few hundred bytes; more is not a Tessaro backend.
        for (DWORD waiting = 0; ::WinHttpQueryDataAvailable(request, &waiting) && waiting > 0 &&
                                facts.body.size() < (64u << 10);) {
            std::string chunk(waiting, '\0');
            DWORD got = 0;
            if (!::WinHttpReadData(request, chunk.data(), waiting, &got) || got == 0) break;
            facts.body.append(chunk, 0, got);
        }
    }
    if (request) ::WinHttpCloseHandle(request);
    if (server) ::WinHttpCloseHandle(server);
    if (session) ::WinHttpCloseHandle(session);
    return facts;
}

}  // namespace tessaro::host
