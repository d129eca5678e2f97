#include <libsoup/soup.h>

#include "host/connection/connection_probe.h"

namespace tessaro::host {

ProbeFacts probe_health(const Connection& connection, std::chrono::seconds timeout) {
    ProbeFacts facts;
    const auto url = normalized_url(connection.url) + "/auth/v1/health";
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (!message) return facts;
    soup_message_headers_append(soup_message_get_request_headers(message), "apikey",
                                connection.key.c_str());
    const auto seconds = static_cast<guint>(timeout.count());
    SoupSession* session =
        soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    if (error) {
        const bool tls = error->domain == G_TLS_ERROR ||
                         soup_message_get_tls_peer_certificate_errors(message) != 0;
        facts.transport =
            tls ? ProbeFacts::Transport::certificate : ProbeFacts::Transport::unreachable;
        g_error_free(error);
    } else {
        facts.transport = ProbeFacts::Transport::answered;
        facts.status = static_cast<int>(soup_message_get_status(message));
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
        facts.body.assign(bytes ? bytes : "", bytes ? size : 0);
    }
    if (body) g_bytes_unref(body);
    g_object_unref(message);
    g_object_unref(session);
    return facts;
}

}  // namespace tessaro::host
