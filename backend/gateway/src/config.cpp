/*
 * Builds the gateway's configuration from defaults, TESSARO_ environment variables and
 * command-line arguments, in rising order of precedence. One table maps each option name to a
 * setter that converts, range-checks and stores the value, and both sources go through it, so a
 * new option needs just one entry to work in either form. Problems surface as
 * std::invalid_argument with a German message for the operator. Values that depend on other
 * options are settled after both sources have been read.
 */
#include "config.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

#include "cors.h"

namespace tessaro::gateway {
namespace {

// Accepts a whole decimal number within min and max, both inclusive. `used` catches trailing text:
// for "80x" stol returns 80 but consumes 2 of 3 characters, so the value is refused. An empty
// string makes stol itself throw.
int to_int(const std::string& name, const std::string& value, int min, int max) {
    try {
        size_t used = 0;
        const long v = std::stol(value, &used);
        // The exception thrown here is caught just below, so bad syntax, overflow and a range
        // violation all reach the caller as the same invalid_argument naming the option.
        if (used != value.size() || v < min || v > max) throw std::out_of_range(name);
        return static_cast<int>(v);
    } catch (const std::exception&) {
        throw std::invalid_argument("Ungültiger Wert für " + name + ": " + value);
    }
}

// The comparison is case-sensitive and every other text, such as "TRUE" or an empty string, counts
// as false without an error.
bool to_bool(const std::string& value) {
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

}  // namespace

// The text is a fixed literal: the defaults it quotes are not taken from Config, so a changed
// default or a new option has to be edited here too.
std::string usage_text() {
    return R"(Aufruf: tessaro-backend --data-dir DIR [OPTIONEN]

  --data-dir DIR                 Ordner für Signaturschlüssel, Publishable Key und Postausgang (Pflicht)
  --host ADRESSE                 Adresse zum Lauschen (Standard 127.0.0.1)
  --port N                       Port (Standard 54321)
  --public-url URL               Basis-URL für Links in Nachrichten (Standard http://HOST:PORT)
  --cors-origins "o1,o2"         zusätzlich erlaubte Origins (tessaro://app ist immer erlaubt)
  --trusted-proxy "a1,a2"        Adressen eines Reverse-Proxys davor (z. B. 127.0.0.1): deren
                                 X-Forwarded-For nennt den Client (Grenzen je Client)
  --pool-size N                  Datenbankverbindungen (Standard 8)
  --jwt-expiry SEKUNDEN          Gültigkeit der Access-Tokens (Standard 3600)
  --require-email-confirmation   Registrierung erst nach Bestätigung per E-Mail-Link
  --min-password-length N        Mindestlänge von Passwörtern (Standard 6)
  --max-body-bytes N             größter erlaubter Request-Body (Standard 1048576)
  --max-header-bytes N           größte erlaubte Request-Zeile samt Headern (Standard 32768)
  --max-headers N                höchstens so viele Header je Request (Standard 100)
  --request-deadline-seconds N   Zeit, in der ein Request ganz ankommen muss (Standard 30)
  --head-deadline-seconds N      Zeit, in der Request-Zeile und Header ankommen müssen (Standard 5)
  --max-connections-per-client N gleichzeitig offene Verbindungen je Adresse (Standard 32)
  --max-response-bytes N         größte erlaubte Antwort (Standard 16777216)
  --statement-timeout-ms N       Zeitlimit je Datenbankanfrage (Standard 8000)
  --signin-max-failures N        Fehlversuche je E-Mail-Adresse im Zeitfenster (Standard 5)
  --signin-window-seconds N      Zeitfenster der Fehlversuche (Standard 300)
  --emails-per-hour N            ausgehende Nachrichten je Stunde (Standard 30)
  --refresh-reuse-seconds N      Schonfrist für gleichzeitig erneuerte Refresh-Tokens (Standard 10)
  --session-cache-ms N           so lange gilt eine geprüfte Sitzung für REST (Standard 2000)
  --session-timeout-seconds N    Sitzungen verfallen nach so langer Nichtnutzung (Standard 7776000)
  --cleanup-interval-seconds N   Abstand der Löschläufe für abgelaufene Sitzungen (Standard 60)
  --password-checks-per-second N Passwortprüfungen je Sekunde insgesamt (Standard 20)
  --signups-per-hour-per-client N  Registrierungen je Stunde und Client (Standard 300)
  --signups-per-hour N           Registrierungen je Stunde insgesamt (Standard 1000)
  --access-log DATEI             Zugriffsprotokoll (Standard: Standardausgabe)
  --mail-config DATEI            Nachrichten über einen Mail-Server (SMTP) verschicken; die
                                 Datei enthält key=value-Zeilen: host, port,
                                 security (starttls, tls oder none, none nur auf diesem
                                 Rechner), user und password_file (nur zusammen, ohne sie
                                 keine Anmeldung), sender.
                                 Was nicht verschickt werden kann, bleibt im Postausgang;
                                 DIR/mail-status.json sagt, wie der letzte Versand ausging.
                                 Ohne die Option bleiben alle Nachrichten im Postausgang.
  --pool-share N                 Verbindungen, die ein Nutzer gleichzeitig belegen darf
                                 (Standard 0: die Hälfte des Pools)
  --pool-reserved N              Verbindungen nur für RPC-Aufrufe und den Einlass (Standard 2)
  --pool-share-wait-ms N         Wartezeit eines Nutzers über seinem Anteil, danach 503
                                 (Standard 1000)

Jede Option kann auch als Umgebungsvariable gesetzt werden, z. B. TESSARO_PORT=54321,
TESSARO_CORS_ORIGINS, TESSARO_REQUIRE_EMAIL_CONFIRMATION=1. Die Datenbankverbindung kommt aus
PGHOST, PGPORT, PGDATABASE, PGUSER und PGPASSWORD.
)";
}

// Throws std::invalid_argument on the first bad value, unknown option or missing data directory,
// so a caller never receives a half-filled Config.
Config parse_config(int argc, char** argv) {
    Config c;
    using Setter = std::function<void(const std::string&)>;
    // The bool says whether the option needs a value on the command line; false marks a switch
    // that may stand alone. The setters capture the local `c` by reference, so the table must not
    // outlive this call. Keys carry no leading dashes, because the environment names are derived
    // from them.
    const std::map<std::string, std::pair<bool, Setter>> options = {
        {"data-dir", {true, [&](const std::string& v) { c.data_dir = v; }}},
        {"host", {true, [&](const std::string& v) { c.host = v; }}},
        {"port", {true, [&](const std::string& v) { c.port = to_int("--port", v, 1, 65535); }}},
        {"public-url", {true, [&](const std::string& v) { c.public_url = v; }}},
        {"cors-origins", {true, [&](const std::string& v) { c.cors_origins = split_origins(v); }}},
        {"trusted-proxy",
         {true, [&](const std::string& v) { c.trusted_proxies = split_origins(v); }}},
        {"pool-size",
         {true, [&](const std::string& v) { c.pool_size = to_int("--pool-size", v, 1, 200); }}},
        {"jwt-expiry",
         {true,
          [&](const std::string& v) {
              // The upper bound of 604800 seconds is seven days.
              c.jwt_expiry_seconds = to_int("--jwt-expiry", v, 1, 604800);
          }}},
        {"require-email-confirmation",
         {false, [&](const std::string& v) { c.require_email_confirmation = to_bool(v); }}},
        {"min-password-length",
         {true,
          [&](const std::string& v) {
              c.min_password_length = to_int("--min-password-length", v, 1, 72);
          }}},
        {"max-body-bytes",
         {true,
          [&](const std::string& v) {
              // 1 << 30 is 1073741824, which still fits the int that to_int returns.
              c.max_body_bytes = to_int("--max-body-bytes", v, 1024, 1 << 30);
          }}},
        {"max-header-bytes",
         {true,
          [&](const std::string& v) {
              c.max_header_bytes = to_int("--max-header-bytes", v, 1024, 1 << 20);
          }}},
        {"max-headers",
         {true,
          [&](const std::string& v) { c.max_headers = to_int("--max-headers", v, 8, 10000); }}},
        {"request-deadline-seconds",
         {true,
          [&](const std::string& v) {
              c.request_deadline_seconds = to_int("--request-deadline-seconds", v, 1, 3600);
          }}},
        {"head-deadline-seconds",
         {true,
          [&](const std::string& v) {
              c.head_deadline_seconds = to_int("--head-deadline-seconds", v, 1, 3600);
          }}},
        {"max-connections-per-client",
         {true,
          [&](const std::string& v) {
              c.max_connections_per_client = to_int("--max-connections-per-client", v, 1, 10000);
          }}},
        {"max-response-bytes",
         {true,
          [&](const std::string& v) {
              c.max_response_bytes = to_int("--max-response-bytes", v, 1024, 1 << 30);
          }}},
        {"statement-timeout-ms",
         {true,
          [&](const std::string& v) {
              c.statement_timeout_ms = to_int("--statement-timeout-ms", v, 100, 600000);
          }}},
        {"signin-max-failures",
         {true,
          [&](const std::string& v) {
              c.signin_max_failures = to_int("--signin-max-failures", v, 1, 100000);
          }}},
        {"signin-window-seconds",
         {true,
          [&](const std::string& v) {
              c.signin_window_seconds = to_int("--signin-window-seconds", v, 1, 86400);
          }}},
        {"emails-per-hour",
         {true,
          [&](const std::string& v) {
              c.emails_per_hour = to_int("--emails-per-hour", v, 1, 100000);
          }}},
        {"refresh-reuse-seconds",
         {true,
          [&](const std::string& v) {
              // Zero is allowed here, unlike for most time spans in this table.
              c.refresh_reuse_seconds = to_int("--refresh-reuse-seconds", v, 0, 3600);
          }}},
        {"session-cache-ms",
         {true,
          [&](const std::string& v) {
              c.session_cache_ms = to_int("--session-cache-ms", v, 0, 10000);
          }}},
        {"session-timeout-seconds",
         {true,
          [&](const std::string& v) {
              // The upper bound is 3650 days in seconds and stays below the 32-bit int limit of
              // 2147483647.
              c.session_timeout_seconds = to_int("--session-timeout-seconds", v, 1, 315360000);
          }}},
        {"cleanup-interval-seconds",
         {true,
          [&](const std::string& v) {
              c.cleanup_interval_seconds = to_int("--cleanup-interval-seconds", v, 1, 86400);
          }}},
        {"password-checks-per-second",
         {true,
          [&](const std::string& v) {
              c.password_checks_per_second = to_int("--password-checks-per-second", v, 1, 10000);
          }}},
        {"signups-per-hour-per-client",
         {true,
          [&](const std::string& v) {
              c.signups_per_hour_per_client =
                  to_int("--signups-per-hour-per-client", v, 1, 1000000);
          }}},
        {"signups-per-hour",
         {true,
          [&](const std::string& v) {
              c.signups_per_hour = to_int("--signups-per-hour", v, 1, 1000000);
          }}},
        {"access-log", {true, [&](const std::string& v) { c.access_log = v; }}},
        {"mail-config", {true, [&](const std::string& v) { c.mail_config = v; }}},
        {"pool-share",
         {true, [&](const std::string& v) { c.pool_share = to_int("--pool-share", v, 0, 200); }}},
        {"pool-reserved",
         {true,
          [&](const std::string& v) { c.pool_reserved = to_int("--pool-reserved", v, 0, 199); }}},
        {"pool-share-wait-ms",
         {true,
          [&](const std::string& v) {
              c.pool_share_wait_ms = to_int("--pool-share-wait-ms", v, 0, 60000);
          }}},
    };
    // The environment goes first so that arguments can overwrite it. Only names from the table are
    // looked up, so an unknown TESSARO_ variable is ignored, while an invalid value in a known one
    // throws even if an argument would have replaced it.
    for (const auto& [name, option] : options) {
        // "pool-size" becomes TESSARO_POOL_SIZE. The cast to unsigned char is needed because
        // toupper is undefined for negative char values.
        std::string env = "TESSARO_" + name;
        for (char& ch : env)
            ch = ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Switches get the variable's text as well, so TESSARO_REQUIRE_EMAIL_CONFIRMATION=0 leaves
        // confirmation off.
        if (const char* value = std::getenv(env.c_str())) option.second(value);
    }
    // Starts at 1 to skip the program name. When an option is repeated the last one wins; the
    // origin and proxy lists are replaced as well, not extended.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) throw std::invalid_argument("Unerwartetes Argument: " + arg);
        std::string name = arg.substr(2), value;
        // Splits at the first equals sign only, so a value may contain more of them. "--port=8080"
        // gives "port" and "8080"; "--port=" counts as an inline value that is empty, which to_int
        // then rejects.
        const size_t eq = name.find('=');
        const bool inline_value = eq != std::string::npos;
        if (inline_value) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        auto it = options.find(name);
        if (it == options.end()) throw std::invalid_argument("Unbekannte Option: --" + name);
        if (it->second.first && !inline_value) {
            if (i + 1 >= argc)
                throw std::invalid_argument("Option --" + name + " braucht einen Wert");
            // Advancing `i` consumes the value, so the loop doesn't treat it as an option of its
            // own.
            value = argv[++i];
        } else if (!it->second.first && !inline_value) {
            // A bare switch means on. It never takes the following argument, so turning it off
            // needs the inline form, such as "--require-email-confirmation=0".
            value = "1";
        }
        it->second.second(value);
    }
    // Checked only now because the directory may come from either source.
    if (c.data_dir.empty()) throw std::invalid_argument("--data-dir fehlt");
    if (c.public_url.empty()) c.public_url = "http://" + c.host + ":" + std::to_string(c.port);
    while (!c.public_url.empty() && c.public_url.back() == '/') c.public_url.pop_back();
    return c;
}

}  // namespace tessaro::gateway
