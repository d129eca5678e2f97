/*
 * Sends one mail per call through an SMTP relay with libcurl and reports failure as a German
 * sentence, or nothing on success. send builds the message, sets up a fresh handle from the stored
 * configuration and lets libcurl pull the text through a read callback. If the transfer fails, the
 * result code, the error text and the relay's reply number together select the sentence. The
 * constructor and destructor frame libcurl's global state, so a sender must outlive its own
 * transfers.
 */
#include "smtp_sender.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "secrets.h"

namespace tessaro::gateway {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
// The courier sends on its own thread, so a relay that stalls holds only the next letters.
constexpr long kTotalTimeoutSeconds = 60;

// Holds a reference, not a copy: the message must stay alive and unchanged until the transfer has
// returned.
struct Upload {
    const std::string& text;
    size_t offset = 0;
};

// libcurl calls this repeatedly, and offset remembers how far the text has gone. With 100 bytes of
// text and a 64-byte buffer it returns 64, then 36, then 0, which libcurl takes as the end of the
// mail.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, upload->text.size() - upload->offset);
    std::memcpy(buffer, upload->text.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

std::string relay_url(const MailConfig& c) {
    // A colon in the host means an IPv6 literal, which needs brackets in a URL; otherwise its
    // colons would run into the one before the port.
    const std::string host = c.host.find(':') != std::string::npos ? "[" + c.host + "]" : c.host;
    std::string ehlo = c.sender.address.substr(c.sender.address.rfind('@') + 1);
    std::transform(ehlo.begin(), ehlo.end(), ehlo.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The path is the name the gateway greets the relay with (EHLO).
    return std::string(c.security == MailSecurity::Tls ? "smtps://" : "smtp://") + host + ":" +
           std::to_string(c.port) + "/" + ehlo;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// What went wrong, for the admin; built from curl's code and the relay's SMTP reply code
// only, never from the texts exchanged.
std::string describe_failure(CURLcode rc, const std::string& detail, long reply,
                             const MailConfig& c) {
    const std::string relay = c.host + ":" + std::to_string(c.port);
    const std::string answer = reply > 0 ? " (Antwort " + std::to_string(reply) + ")" : "";
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Der Mail-Server " + c.host + " ist nicht bekannt (Rechnername prüfen).";
        case CURLE_COULDNT_CONNECT:
            return "Keine Verbindung zum Mail-Server " + relay +
                   " (abgelehnt oder nicht erreichbar).";
        case CURLE_OPERATION_TIMEDOUT:
            return "Der Mail-Server " + relay + " antwortet nicht (Zeitüberschreitung).";
        case CURLE_LOGIN_DENIED:
            // curl uses the same code for a refused password and for having no login method in
            // common with the relay; only its error text separates the two.
            if (detail.find("No known authentication") != std::string::npos)
                return "Der Mail-Server bietet keine Anmeldeart an, die Tessaro beherrscht.";
            return "Anmeldung beim Mail-Server abgelehnt (falscher Benutzer oder falsches "
                   "Passwort).";
        case CURLE_USE_SSL_FAILED:
            return "Der Mail-Server " + relay +
                   " bietet keine Verschlüsselung an (STARTTLS fehlt); mit security=tls oder "
                   "einem anderen Port versuchen.";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "Das Zertifikat des Mail-Servers " + c.host +
                   " ist nicht vertrauenswürdig oder gilt für einen anderen Namen.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return "Die verschlüsselte Verbindung zum Mail-Server " + relay +
                   " ist gescheitert; passt security zum Port (starttls meist 587, tls 465)?";
        case CURLE_SEND_ERROR:
            // A refused recipient, a refused sender and a refused message can share this code. The
            // error text begins with the failed SMTP command, so the order of these tests matters:
            // MAIL with reply 530 must come before the general MAIL case.
            if (starts_with(detail, "RCPT"))
                return "Der Mail-Server hat die Empfängeradresse abgelehnt" + answer + ".";
            if (starts_with(detail, "MAIL") && reply == 530)
                return "Der Mail-Server verlangt eine Anmeldung; trag user und password_file "
                       "in die Mail-Einstellungen ein.";
            if (starts_with(detail, "MAIL"))
                return "Der Mail-Server hat die Absenderadresse abgelehnt" + answer +
                       "; ist sender für dieses Konto erlaubt?";
            return "Der Mail-Server hat die Nachricht abgelehnt" + answer + ".";
        case CURLE_WEIRD_SERVER_REPLY:
            return "Der Mail-Server hat die Nachricht abgelehnt" + answer + ".";
        default:
            return "Versand über den Mail-Server " + relay + " gescheitert (curl " +
                   std::to_string(static_cast<int>(rc)) + ": " + curl_easy_strerror(rc) + ").";
    }
}

}  // namespace

// Each successful global init needs one matching cleanup, which the destructor does.
SmtpSender::SmtpSender(MailConfig config) : config_(std::move(config)) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("libcurl kann nicht starten");
}

SmtpSender::~SmtpSender() {
    // Overwrites the password before the string gives its memory back; unlike a plain memset, this
    // call is not optimised away.
    OPENSSL_cleanse(config_.password.data(), config_.password.size());
    curl_global_cleanup();
}

std::optional<std::string> SmtpSender::send(const std::string& to, const std::string& subject,
                                            const std::string& body) {
    std::string message;
    try {
        // The 18 random bytes become 24 base64url characters. An invalid_argument from the builder
        // is reported as an undeliverable recipient, while other exceptions reach the caller.
        message = build_mail_message(config_.sender, to, subject, body, std::time(nullptr),
                                     random_token(18));
    } catch (const std::invalid_argument&) {
        return "Die Empfängeradresse lässt sich nicht über einen Mail-Server zustellen.";
    }

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl) return "Der Versand konnte nicht vorbereitet werden (libcurl).";
    // libcurl does not copy this list, so it has to live until the transfer is over. The
    // unique_ptr frees it on each way out of the function.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
        curl_slist_append(nullptr, ("<" + to + ">").c_str()), &curl_slist_free_all);
    if (!recipients) return "Der Versand konnte nicht vorbereitet werden (libcurl).";
    const std::string url = relay_url(config_);
    const std::string from = "<" + config_.sender.address + ">";
    Upload upload{message};
    char error[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Nothing but SMTP, whatever the URL turned out to be.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     config_.security == MailSecurity::None ? static_cast<long>(CURLUSESSL_NONE)
                                                            : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // This sets the lowest accepted version; newer TLS versions remain possible.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Without a user no credentials are set, for relays that accept mail without a login.
    if (!config_.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, config_.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, config_.password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    // Upload mode is what makes libcurl send a mail from the read callback rather than issue
    // another SMTP command.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_upload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    // Timeouts without SIGALRM: the gateway has many threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The buffer starts out as an empty string, so describe_failure can search it even when
    // libcurl wrote no text.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return std::nullopt;
    // Stays 0 when the relay sent no reply, and describe_failure then leaves the number out; a 550
    // would appear as " (Antwort 550)".
    long reply = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
    return describe_failure(rc, error, reply, config_);
}

}  // namespace tessaro::gateway
