/*
 * Asks a server's health endpoint through libsoup and reports what came back as probe facts. For a
 * connection with a pin, a check on the stack records the certificate that matched; it is asked
 * from the TLS signal during the request and again once the request has returned. An answer's
 * status and body are passed on only if that check holds.
 */
#include <libsoup/soup.h>

#include "host/connection/connection_probe.h"
#include "host/connection/key_pin.h"

namespace tessaro::host {
namespace {

std::string certificate_der(GTlsCertificate* certificate) {
    GByteArray* der = nullptr;
    // g_object_get hands over a reference of its own to the byte array, which is why it is
    // released below after copying.
    g_object_get(certificate, "certificate", &der, nullptr);
    if (!der) return {};
    std::string bytes(reinterpret_cast<const char*>(der->data), der->len);
    g_byte_array_unref(der);
    return bytes;
}

// A paired server is trusted by its key alone: its certificate need not come from an
// authority the system knows, but no other key is accepted, whoever signed it.
struct PinCheck {
    std::string pin;
    std::string matched;  // the certificate that showed the pinned key

    // `matched` changes only on success, so a non-empty value means that some certificate in this
    // probe showed the pinned key.
    bool accepts(GTlsCertificate* certificate) {
        if (!certificate) return false;
        auto der = certificate_der(certificate);
        if (certificate_key_pin(der) != pin) return false;
        matched = std::move(der);
        return true;
    }
};

gboolean on_accept_certificate(SoupMessage*, GTlsCertificate* certificate, GTlsCertificateFlags,
                               gpointer data) {
    return static_cast<PinCheck*>(data)->accepts(certificate);
}

}  // namespace

ProbeFacts probe_health(const Connection& connection, std::chrono::seconds timeout) {
    ProbeFacts facts;
    const auto url = normalized_url(connection.url) + "/auth/v1/health";
    SoupMessage* message = soup_message_new("GET", url.c_str());
    // An address that can't be parsed gives no message; the facts then keep their default,
    // unreachable.
    if (!message) return facts;
    facts.server = g_uri_get_host(soup_message_get_uri(message));
    soup_message_headers_append(soup_message_get_request_headers(message), "apikey",
                                connection.key.c_str());
    const auto seconds = static_cast<guint>(timeout.count());
    SoupSession* session =
        soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr);
    // The signal handler gets a pointer to this local. That works because the send below blocks
    // and the message is released before the function returns.
    PinCheck pin{connection.pin, {}};
    const bool pinned = !connection.pin.empty();
    if (pinned) {
        // Without a certificate database every certificate comes to the pin check before
        // the request leaves, so a wrong key never sees it.
        soup_session_set_tls_database(session, nullptr);
        g_signal_connect(message, "accept-certificate", G_CALLBACK(on_accept_certificate), &pin);
    }
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    GTlsCertificate* peer = soup_message_get_tls_peer_certificate(message);
    // A peer certificate is checked again here, whether or not the signal fired. With none to look
    // at, the result rests on what the handler recorded, so a pinned probe without a match is
    // refused.
    const bool pin_refused = pinned && (peer ? !pin.accepts(peer) : pin.matched.empty());
    if (error) {
        // Either sign marks a TLS failure: the error's domain or certificate flags left on the
        // message. With a pin it is reported as a mismatch, otherwise as a certificate problem;
        // other errors, such as a refused connection, count as unreachable.
        const bool tls = error->domain == G_TLS_ERROR ||
                         soup_message_get_tls_peer_certificate_errors(message) != 0;
        facts.transport = pinned && tls ? ProbeFacts::Transport::pin_mismatch
                          : tls         ? ProbeFacts::Transport::certificate
                                        : ProbeFacts::Transport::unreachable;
        g_error_free(error);
    } else if (pin_refused) {
        facts.transport = ProbeFacts::Transport::pin_mismatch;
    } else {
        facts.transport = ProbeFacts::Transport::answered;
        facts.status = static_cast<int>(soup_message_get_status(message));
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
        // For an empty body g_bytes_get_data may return null, which must not reach `assign`.
        facts.body.assign(bytes ? bytes : "", bytes ? size : 0);
        if (pinned) facts.certificate = pin.matched;
    }
    if (body) g_bytes_unref(body);
    g_object_unref(message);
    g_object_unref(session);
    return facts;
}

}  // namespace tessaro::host
