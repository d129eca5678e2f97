#pragma once
#include <string>
#include <vector>

namespace tessaro::gateway {

struct Config {
    std::string host = "127.0.0.1";
    int port = 54321;
    std::string data_dir;    // secret, publishable key, outbox
    std::string public_url;  // base of links in outgoing messages; default http://host:port
    std::vector<std::string> cors_origins;
    // Peers (a reverse proxy on this machine) whose X-Forwarded-For names the client.
    std::vector<std::string> trusted_proxies;
    int pool_size = 8;
    int jwt_expiry_seconds = 3600;
    bool require_email_confirmation = false;
    size_t min_password_length = 6;
    size_t max_body_bytes = 1 << 20;
    int statement_timeout_ms = 8000;
    int read_timeout_seconds = 10;
    int request_deadline_seconds = 30;    // a whole request, however slowly it trickles in
    int head_deadline_seconds = 5;        // request line and headers, however slowly they come
    int max_connections_per_client = 32;  // open at once from one address
    size_t max_header_bytes = 32768;      // request line and all header lines together
    size_t max_headers = 100;
    size_t max_response_bytes = 16 << 20;
    int signin_max_failures = 5;
    int signin_window_seconds = 300;
    int emails_per_hour = 30;
    int refresh_reuse_seconds = 10;  // grace for tabs refreshing with the same token at once
    // Sessions and the limits on password checks and sign-ups.
    int session_cache_ms = 2000;            // how long REST trusts a looked-up session
    int session_timeout_seconds = 7776000;  // a session unused this long has expired
    int cleanup_interval_seconds = 60;      // expired sessions and old tokens are deleted
    int password_checks_per_second = 20;    // all sign-ins together (bcrypt costs CPU)
    int signups_per_hour_per_client = 300;
    int signups_per_hour = 1000;
    std::string access_log;  // file; empty: standard output
    // SMTP relay settings (key=value file); empty: messages stay in the outbox.
    std::string mail_config;
    // Fair use of the pool: connections one caller may hold at once (0: half the pool),
    // connections kept for RPC calls and the door, and how long a caller over its share
    // waits for one of its own before the answer is 503.
    int pool_share = 0;
    int pool_reserved = 2;
    int pool_share_wait_ms = 1000;
};

// Flags win over TESSARO_* environment variables; the database connection comes from
// the usual libpq variables (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD).
// Throws std::invalid_argument with a German message on bad input.
Config parse_config(int argc, char** argv);
std::string usage_text();

}  // namespace tessaro::gateway
