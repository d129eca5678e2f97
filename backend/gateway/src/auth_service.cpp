/*
 * Serves the Auth endpoints: handle picks a method by path and HTTP verb, and database work runs
 * in an AuthTransaction whose outcome becomes JSON, a redirect or a page. Failures travel as
 * exceptions that handle turns into answers, and an uncommitted transaction rolls back on the way
 * out. The rate limiters are shared by all requests; a Reservation gives a counted attempt back
 * unless it is kept. Letters are written before the commit and handed to the courier only after
 * it. Where sessions are ended, sessions_ended follows the commit.
 */
#include "auth_service.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "cors.h"
#include "jwt.h"
#include "request_limits.h"

namespace tessaro::gateway {
namespace {

// One query makes the user JSON for sign-up, sessions, GET and PUT, so they all show the same
// shape. json_strip_nulls drops null fields at every level: an unconfirmed user has no
// `email_confirmed_at` key at all. There is no identity lookup; the single identity is put
// together from the user row and reuses its id.
constexpr const char* kUserJsonSql = R"(
SELECT json_strip_nulls(json_build_object(
  'id', u.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', u.email, 'phone', '',
  'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
  'confirmation_sent_at', u.confirmation_sent_at, 'new_email', u.email_change,
  'email_change_sent_at', u.email_change_sent_at, 'last_sign_in_at', u.last_sign_in_at,
  'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
  'identities', json_build_array(json_build_object(
     'identity_id', u.id, 'id', u.id, 'user_id', u.id, 'provider', 'email', 'email', u.email,
     'identity_data', json_build_object('sub', u.id::text, 'email', u.email,
                                        'email_verified', u.email_confirmed_at IS NOT NULL, 'phone_verified', false),
     'last_sign_in_at', u.last_sign_in_at, 'created_at', u.created_at, 'updated_at', u.updated_at)),
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false))::text
FROM auth.users u WHERE u.id = $1::uuid)";

// Wall-clock seconds, as the iat and exp claims need them; the rate limiters count on
// RateLimiter::Clock instead.
long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

HttpAnswer json_answer(int status, const nlohmann::json& body) {
    HttpAnswer a;
    a.status = status;
    a.body = body.dump();
    return a;
}

HttpAnswer error_answer(const AuthError& e) {
    auto a = json_answer(e.status, e.to_json());
    // Zero means that no wait is known, and then no header is sent.
    if (e.retry_after_seconds > 0)
        a.headers.emplace_back("Retry-After", std::to_string(e.retry_after_seconds));
    return a;
}

// Says only whether the database could be reached, which decides between 503 and 500 in handle.
// The SQLSTATE stays behind in AuthTransaction::last_error.
struct DatabaseFailure {
    bool unavailable = false;
};

// One Auth transaction under the gateway's Auth role; rolls back unless committed.
class AuthTransaction {
public:
    explicit AuthTransaction(PgPool& pool) {
        auto lease = pool.acquire(std::chrono::seconds(5));
        // No connection within five seconds is reported like a lost one, so the client gets a 503.
        if (!lease) throw DatabaseFailure{true};
        lease_.emplace(std::move(*lease));
        run("BEGIN");
        // The `true` makes both settings local to the transaction, so they end with COMMIT or
        // ROLLBACK and do not follow the connection back into the pool. That is also why BEGIN has
        // to come first: outside a transaction block they would last for this one statement only.
        run("SELECT set_config('role', 'tessaro_auth_admin', true), "
            "set_config('statement_timeout', '10000', true)");
    }
    // The body runs before the members are destroyed, so the rollback still has its connection and
    // the lease goes back with no transaction open. Early returns and throws in the callers rely
    // on this.
    ~AuthTransaction() {
        if (open_) pg_exec(lease_->get(), "ROLLBACK");
    }
    // Throws on any failed statement. PostgreSQL then refuses further statements in the
    // transaction, so a caller that catches the failure must not run another one here.
    PgResult run(const std::string& sql,
                 const std::vector<std::optional<std::string>>& params = {}) {
        auto out = pg_exec(lease_->get(), sql, params);
        if (!out.ok()) {
            // Kept for signup and verify, which need to tell a duplicate address from other
            // failures after the throw.
            last_error_ = out.error->sqlstate;
            // A unique violation is an expected outcome, such as two sign-ups for one address, and
            // is not logged as a database error.
            if (out.error->sqlstate != "23505")
                std::cerr << "tessaro-backend: auth database error " << out.error->sqlstate << ": "
                          << out.error->message << std::endl;
            throw DatabaseFailure{out.error->connection_lost};
        }
        return std::move(out.result);
    }
    // Reads the first column of the first row. No row and a NULL both give nullopt, so "SELECT 1"
    // works as an existence test and "UPDATE ... RETURNING" tells whether a row matched.
    std::optional<std::string> value(const std::string& sql,
                                     const std::vector<std::optional<std::string>>& params = {}) {
        auto r = run(sql, params);
        if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return std::nullopt;
        return std::string(PQgetvalue(r.get(), 0, 0));
    }
    void commit() {
        run("COMMIT");
        // Cleared only once COMMIT has succeeded; if it throws, the destructor still sends a
        // ROLLBACK.
        open_ = false;
    }
    // Commits, or removes `written` (a message about this transaction's change) and throws.
    void commit_with(const std::string& written) {
        try {
            commit();
        } catch (...) {
            // With an error_code, remove does not throw when deletion fails, so the commit's own
            // exception is the one that goes on.
            std::error_code ignored;
            std::filesystem::remove(written, ignored);
            throw;
        }
    }
    const std::string& last_error() const { return last_error_; }

private:
    std::optional<PgPool::Lease> lease_;
    bool open_ = true;
    std::string last_error_;
};

// An empty body counts as an empty object, so the caller reports the missing field and not bad
// JSON. Valid JSON of another type, such as an array or a number, is refused, because the callers
// look fields up by name.
nlohmann::json parse_body(const std::string& body) {
    if (body.empty()) return nlohmann::json::object();
    auto parsed = parse_json_bounded(body);
    if (parsed.verdict == BoundedJson::Verdict::TooDeep)
        throw AuthException{auth_errors::json_too_deep(kMaxJsonDepth)};
    if (parsed.verdict != BoundedJson::Verdict::Ok || !parsed.value.is_object())
        throw AuthException{auth_errors::bad_json()};
    return std::move(parsed.value);
}

// A missing field and a null both become an empty string, so callers test for empty. Only a value
// of the wrong type is an error here.
std::string string_field(const nlohmann::json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return "";
    if (!it->is_string())
        throw AuthException{auth_errors::validation(std::string(name) + " must be a string")};
    return it->get<std::string>();
}

// The first of several equal keys wins, and a missing key looks the same as an empty value.
std::string query_value(const QueryParams& q, const std::string& key) {
    for (const auto& [k, v] : q)
        if (k == key) return v;
    return "";
}

// Keeps the unreserved URL characters and writes each other byte as two hex digits: "/" is 0x2F
// and becomes "%2F", "ü" becomes "%C3%BC". The loop variable is unsigned because a negative char
// would index in front of `hex`.
std::string url_encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// An attempt counted before it is made; taken back unless kept.
class Reservation {
public:
    // Does not count anything itself: reserve must have succeeded first, with the same key and
    // time, or the destructor would give back an attempt that was never taken.
    Reservation(RateLimiter& limiter, std::string key, RateLimiter::Clock::time_point at)
        : limiter_(limiter), key_(std::move(key)), at_(at) {}
    // Covers every way out of the scope, including exceptions from the database.
    ~Reservation() {
        if (!kept_) limiter_.release(key_, at_);
    }
    // A copy would release the same attempt twice.
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    void keep() { kept_ = true; }

private:
    RateLimiter& limiter_;
    std::string key_;
    RateLimiter::Clock::time_point at_;
    bool kept_ = false;
};

// Makes a limiter key from text that is no valid address, so " FOO" and "foo" share one count.
std::string lower_trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Both texts go into the markup as they stand, so pass finished HTML; verify passes fixed strings.
std::string html_page(const std::string& title, const std::string& text) {
    return "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body style=\"font-family:sans-serif;max-width:32rem;margin:4rem "
           "auto;color:#0F172A\"><h1>" +
           title + "</h1><p>" + text + "</p></body></html>";
}

}  // namespace

// The e-mail and sign-up limits count over an hour and password checks over one second; only the
// sign-in window is configurable. The courier and the session guard may be null, and both are
// tested before use.
AuthService::AuthService(PgPool& pool, const Config& config, const InstallationKeys& keys,
                         Outbox& outbox, MailCourier* courier, SessionGuard* sessions)
    : pool_(pool),
      config_(config),
      keys_(keys),
      outbox_(outbox),
      courier_(courier),
      sessions_(sessions),
      signin_failures_(config.signin_max_failures,
                       std::chrono::seconds(config.signin_window_seconds)),
      emails_(config.emails_per_hour, std::chrono::seconds(3600)),
      password_checks_(config.password_checks_per_second, std::chrono::seconds(1)),
      signups_per_client_(config.signups_per_hour_per_client, std::chrono::seconds(3600)),
      signups_(config.signups_per_hour, std::chrono::seconds(3600)) {}

// Forgets everything the guard holds, not just one user's sessions. Call it after the commit, so
// that a later lookup already finds the sessions gone.
void AuthService::sessions_ended() {
    if (sessions_) sessions_->forget_all();
}

std::string AuthService::confirmation_link(const std::string& token, const std::string& type,
                                           const AuthRequest& request) const {
    std::string link = config_.public_url + "/auth/v1/verify?token=" + token + "&type=" + type;
    const std::string redirect = query_value(request.query, "redirect_to");
    // The target is a URL of its own; unencoded, an "&" in it would start a new parameter of this
    // link. Whether it is an allowed target is decided in verify, when the link is opened.
    if (!redirect.empty()) link += "&redirect_to=" + url_encode(redirect);
    return link;
}

Letter AuthService::write_letter(const std::string& kind, const std::string& to,
                                 const std::string& subject, const std::string& body) {
    Letter letter{kind, to, subject, body, ""};
    // The value returned by the outbox is what commit_with removes if the change is not committed.
    letter.file = outbox_.send(kind, to, subject, body);
    return letter;
}

// The 24 hours in the text have to match the interval in the SQL of verify.
Letter AuthService::write_confirmation(const std::string& email, const std::string& link) {
    return write_letter(
        "confirmation", email, "Bitte bestätige deine E-Mail-Adresse",
        "Hallo,\n\nbitte bestätige deine E-Mail-Adresse für Tessaro mit diesem Link:\n" + link +
            "\n\nDer Link ist 24 Stunden gültig.");
}

// Without a courier the letter goes no further than the outbox. Callers come here after the
// commit, so no link is mailed for a change that was rolled back.
void AuthService::dispatch(Letter letter) {
    if (courier_) courier_->hand_over(std::move(letter));
}

// Path and verb must both match, so a known path with the wrong verb also ends in the 404.
// AuthException and DatabaseFailure do not derive from std::exception, which is why each has its
// own handler.
HttpAnswer AuthService::handle(const AuthRequest& request) {
    try {
        const std::string& p = request.path;
        const std::string& m = request.method;
        if (p == "/settings" && m == "GET") return settings();
        if (p == "/health" && m == "GET")
            return json_answer(200, {{"name", "GoTrue"},
                                     {"version", "tessaro-backend"},
                                     {"description", "Auth API of the local backend"}});
        if (p == "/signup" && m == "POST") return signup(request);
        if (p == "/token" && m == "POST") return token(request);
        if (p == "/logout" && m == "POST") return logout(request);
        if (p == "/user" && m == "GET") return get_user(request);
        if (p == "/user" && m == "PUT") return update_user(request);
        if (p == "/verify" && m == "GET") return verify(request);
        if (p == "/resend" && m == "POST") return resend(request);
        return error_answer({404, "not_found", "Not found"});
    } catch (const AuthException& e) {
        return error_answer(e.error);
    } catch (const DatabaseFailure& f) {
        if (f.unavailable) return error_answer({503, "unexpected_failure", "Database unavailable"});
        return error_answer({500, "unexpected_failure", "Database error"});
    } catch (const std::exception& e) {
        // The cause goes to the log only; the client gets a fixed text.
        std::cerr << "tessaro-backend: auth failure: " << e.what() << std::endl;
        return error_answer({500, "unexpected_failure", "Internal server error"});
    }
}

// `mailer_autoconfirm` is the reverse of the confirmation setting; the other values are fixed.
HttpAnswer AuthService::settings() const {
    return json_answer(
        200, {{"external", {{"email", true}, {"phone", false}, {"anonymous_users", false}}},
              {"disable_signup", false},
              {"mailer_autoconfirm", !config_.require_email_confirmation},
              {"phone_autoconfirm", false},
              {"sms_provider", ""},
              {"saml_enabled", false}});
}

namespace {

// Filled by require_user, which returns it only when both ids are UUID text and the session row
// exists.
struct VerifiedUser {
    std::string id;
    std::string session_id;
    nlohmann::json claims;
};

// Access tokens for the Auth API's own endpoints: signature, expiry, and a live session.
VerifiedUser require_user(const std::string& bearer, const std::string& secret,
                          AuthTransaction& tx) {
    if (bearer.empty()) throw AuthException{auth_errors::no_token()};
    const auto check = verify_hs256(bearer, secret, unix_now());
    // Expiry has its own wording; every other failed check is answered as an invalid signature.
    if (check.status == JwtCheck::Status::Expired)
        throw AuthException{auth_errors::bad_jwt("token has invalid claims: token is expired")};
    if (check.status != JwtCheck::Status::Ok)
        throw AuthException{auth_errors::bad_jwt("signature is invalid")};
    VerifiedUser u;
    u.claims = check.claims;
    if (!check.claims.contains("sub") || !check.claims["sub"].is_string() ||
        check.claims["sub"].get<std::string>().empty())
        throw AuthException{{403, "bad_jwt", "invalid claim: missing sub claim"}};
    u.id = check.claims["sub"];
    // Checked before the id reaches SQL, where a failing `::uuid` cast would surface as a database
    // error and a 500.
    if (!is_uuid(u.id)) throw AuthException{auth_errors::user_not_found()};
    // No claim and an unusable claim both end up as text that is_uuid refuses. The lookup asks for
    // session and user together, so another user's session does not count, and deleting the row
    // ends the access token before its expiry.
    u.session_id = session_id_claim(check.claims).value_or("");
    if (!is_uuid(u.session_id) ||
        !tx.value("SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid",
                  {u.session_id, u.id}))
        throw AuthException{auth_errors::session_not_found()};
    return u;
}

// Runs inside the caller's transaction and so sees its uncommitted changes; signup and update_user
// rely on that for the user they return.
nlohmann::json load_user(AuthTransaction& tx, const std::string& user_id) {
    auto text = tx.value(kUserJsonSql, {user_id});
    if (!text) throw AuthException{auth_errors::user_not_found()};
    return nlohmann::json::parse(*text);
}

// Issues the access token and a new refresh token (stored only as its hash).
nlohmann::json make_session(AuthTransaction& tx, const std::string& user_id,
                            std::optional<std::string> session_id,
                            const std::optional<std::string>& parent_hash,
                            const std::string& secret, const std::string& issuer, int expiry) {
    const std::string refresh = random_token(32);
    // Signing in passes no session and opens a new one. A refresh passes its own, and the new
    // updated_at restarts the idle time that refresh_grant measures.
    if (!session_id)
        session_id = tx.value(
            "INSERT INTO auth.sessions (user_id) VALUES ($1::uuid) RETURNING id::text", {user_id});
    else
        tx.run("UPDATE auth.sessions SET updated_at = now() WHERE id = $1::uuid", {*session_id});
    // `parent` holds the hash of the token this one replaces; it is empty for the first token of a
    // session.
    tx.run(
        "INSERT INTO auth.refresh_tokens (token, user_id, session_id, parent) VALUES ($1, "
        "$2::uuid, $3::uuid, $4)",
        {sha256_hex(refresh), user_id, *session_id, parent_hash});
    const nlohmann::json user = load_user(tx, user_id);
    // Read once, so that `expires_at` and the token's exp claim agree: 1000 plus 3600 gives 4600
    // in both.
    const long long now = unix_now();
    const nlohmann::json claims =
        access_token_claims(issuer, user_id, *session_id, user, now, expiry);
    return {{"access_token", sign_hs256(claims, secret)},
            {"token_type", "bearer"},
            {"expires_in", expiry},
            {"expires_at", now + expiry},
            {"refresh_token", refresh},
            {"user", user}};
}

}  // namespace

// Checks the input first, then the limits, then the database, so a malformed request uses up no
// quota. Answers with the bare user when the address must be confirmed, otherwise with a session.
HttpAnswer AuthService::signup(const AuthRequest& request) {
    const auto body = parse_body(request.body);
    const auto email = normalize_email(string_field(body, "email"));
    if (!email) throw AuthException{auth_errors::invalid_email()};
    const std::string password = string_field(body, "password");
    if (password.empty())
        throw AuthException{{422, "validation_failed", "Signup requires a valid password"}};
    if (password_length(password) < config_.min_password_length)
        throw AuthException{auth_errors::weak_password(config_.min_password_length)};
    // The minimum counts characters, but this limit counts bytes, because bcrypt uses only the
    // first 72. Forty "ü" are 40 characters and 80 bytes, and are refused.
    if (password.size() > 72)
        throw AuthException{
            {422, "validation_failed", "Password cannot be longer than 72 characters"}};
    // Anything but an object is dropped without an error.
    nlohmann::json metadata =
        body.contains("data") && body["data"].is_object() ? body["data"] : nlohmann::json::object();
    const auto now = RateLimiter::Clock::now();
    // Not wrapped in a Reservation: a sign-up that fails later, for example on a taken address,
    // still counts.
    if (!signups_per_client_.reserve(request.client_ip, now))
        throw AuthException{auth_errors::request_rate_limit()};
    if (!signups_.reserve("all", now)) {
        // The shared limit refused the attempt, so the client's own count is given back.
        signups_per_client_.release(request.client_ip, now);
        throw AuthException{auth_errors::request_rate_limit()};
    }

    AuthTransaction tx(pool_);
    // Gives the clear answer before a password is hashed. Two parallel sign-ups can both get past
    // it; the 23505 handling around the INSERT covers that case.
    if (tx.value("SELECT 1 FROM auth.users WHERE lower(email) = $1", {*email}))
        throw AuthException{auth_errors::user_already_exists()};

    std::optional<std::string> confirmation;
    std::optional<Reservation> mail;
    if (config_.require_email_confirmation) {
        if (!emails_.reserve("all", now)) throw AuthException{auth_errors::email_rate_limit()};
        // Created only after reserve has succeeded, so a refused attempt is never released.
        mail.emplace(emails_, "all", now);
        confirmation = random_token(32);
    }
    std::optional<std::string> user_id;
    try {
        // The third parameter decides the state: without a token the address counts as confirmed
        // now, with one it stays unconfirmed and the sending time is set. The table gets only the
        // token's hash; the token itself goes into the link.
        user_id = tx.value(
            "INSERT INTO auth.users (email, encrypted_password, email_confirmed_at, "
            "confirmation_token, confirmation_sent_at, "
            "raw_app_meta_data, raw_user_meta_data) VALUES ($1, extensions.crypt($2, "
            "extensions.gen_salt('bf', 10)), "
            "CASE WHEN $3::text IS NULL THEN now() END, $3, CASE WHEN $3::text IS NOT NULL THEN "
            "now() END, "
            "'{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, $4::jsonb) RETURNING "
            "id::text",
            {*email, password,
             confirmation ? std::optional<std::string>(sha256_hex(*confirmation)) : std::nullopt,
             metadata.dump()});
    } catch (const DatabaseFailure&) {
        if (tx.last_error() == "23505") throw AuthException{auth_errors::user_already_exists()};
        throw;
    }

    if (confirmation) {
        // The message is written before the account exists, so no account is left
        // without its link; it is removed again when the account is not committed.
        const nlohmann::json user = load_user(tx, *user_id);
        Letter letter =
            write_confirmation(*email, confirmation_link(*confirmation, "signup", request));
        tx.commit_with(letter.file);
        // Kept after the commit, so a sign-up that fails before this point gives its e-mail back
        // to the hourly quota.
        mail->keep();
        dispatch(std::move(letter));
        return json_answer(200, user);
    }
    // Runs before make_session, so the user inside the session already shows this sign-in.
    tx.run("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1::uuid", {*user_id});
    auto session = make_session(tx, *user_id, std::nullopt, std::nullopt, keys_.jwt_secret,
                                config_.public_url + "/auth/v1", config_.jwt_expiry_seconds);
    tx.commit();
    return json_answer(200, session);
}

// The grant type comes from the query, the credentials from the body. The body is parsed first, so
// bad JSON is reported ahead of an unknown grant type.
HttpAnswer AuthService::token(const AuthRequest& request) {
    const std::string grant = query_value(request.query, "grant_type");
    const auto body = parse_body(request.body);
    if (grant == "password") return password_grant(request, body);
    if (grant == "refresh_token") return refresh_grant(body);
    throw AuthException{auth_errors::missing_grant()};
}

// Counts the attempt as a failure in advance. Wrong credentials keep it; a busy server, a database
// failure or an unconfirmed address gives it back through the Reservation, and success clears the
// whole count for the address.
HttpAnswer AuthService::password_grant(const AuthRequest&, const nlohmann::json& body) {
    const std::string raw_email = string_field(body, "email");
    const std::string password = string_field(body, "password");
    const auto email = normalize_email(raw_email);
    // Keyed by address only: every local client comes from 127.0.0.1.
    const std::string limiter_key = email ? *email : lower_trimmed(raw_email);
    const auto now = RateLimiter::Clock::now();
    // Reserved before the check, so parallel guesses cannot all pass a limit read first.
    if (!signin_failures_.reserve(limiter_key, now)) {
        const auto wait = signin_failures_.wait(limiter_key, now);
        // At least one second, because error_answer leaves the header out for zero.
        throw AuthException{auth_errors::signin_wait(std::max(1, static_cast<int>(wait.count())))};
    }
    Reservation attempt(signin_failures_, limiter_key, now);
    // A malformed address gets the same answer as a wrong password, and it counts as one.
    if (!email || password.empty()) {
        attempt.keep();
        throw AuthException{auth_errors::invalid_credentials()};
    }
    // Caps the password hashing for all callers together; the throw gives the sign-in attempt
    // back.
    if (!password_checks_.reserve("all", now))
        throw AuthException{auth_errors::request_rate_limit()};

    AuthTransaction tx(pool_);
    // crypt with the stored hash as its salt yields that hash again only for the right password. A
    // user without a hash would compare as NULL, which coalesce turns into false.
    auto r = tx.run(
        "SELECT id::text, email_confirmed_at IS NOT NULL, "
        "coalesce(encrypted_password = extensions.crypt($2, encrypted_password), false) "
        "FROM auth.users WHERE lower(email) = $1",
        {*email, password});
    if (PQntuples(r.get()) == 0) {
        // Same cost as a real check, so timing does not tell which addresses exist.
        tx.run("SELECT extensions.crypt($1, extensions.gen_salt('bf', 10))", {password});
        attempt.keep();
        throw AuthException{auth_errors::invalid_credentials()};
    }
    const std::string user_id = PQgetvalue(r.get(), 0, 0);
    const bool confirmed = PQgetvalue(r.get(), 0, 1)[0] == 't';
    const bool password_ok = PQgetvalue(r.get(), 0, 2)[0] == 't';
    if (!password_ok) {
        attempt.keep();
        throw AuthException{auth_errors::invalid_credentials()};
    }
    // Comes after the password check, so only a caller who knows the password learns that the
    // address is unconfirmed.
    if (!confirmed) throw AuthException{auth_errors::email_not_confirmed()};
    tx.run("UPDATE auth.users SET last_sign_in_at = now(), updated_at = now() WHERE id = $1::uuid",
           {user_id});
    auto session = make_session(tx, user_id, std::nullopt, std::nullopt, keys_.jwt_secret,
                                config_.public_url + "/auth/v1", config_.jwt_expiry_seconds);
    tx.commit();
    attempt.keep();
    // After the commit, so a failed commit leaves the earlier failures counted.
    signin_failures_.clear(limiter_key);
    return json_answer(200, session);
}

HttpAnswer AuthService::refresh_grant(const nlohmann::json& body) {
    const std::string token = string_field(body, "refresh_token");
    if (token.empty()) throw AuthException{auth_errors::refresh_token_not_found()};
    const std::string hash = sha256_hex(token);
    AuthTransaction tx(pool_);
    // The row lock makes parallel refreshes of one token take turns, so the second sees what the
    // first committed. The join drops tokens whose session is gone, and the two time comparisons
    // use the database clock.
    auto r = tx.run(
        "SELECT t.id, t.user_id::text, t.session_id::text, t.revoked, t.updated_at > now() - "
        "make_interval(secs => $2::int), s.updated_at < now() - make_interval(secs => $3::int) "
        "FROM auth.refresh_tokens t JOIN auth.sessions s ON s.id = t.session_id "
        "WHERE t.token = $1 FOR UPDATE OF t",
        {hash, std::to_string(config_.refresh_reuse_seconds),
         std::to_string(config_.session_timeout_seconds)});
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 2))
        throw AuthException{auth_errors::refresh_token_not_found()};
    const std::string id = PQgetvalue(r.get(), 0, 0);
    const std::string user_id = PQgetvalue(r.get(), 0, 1);
    const std::string session_id = PQgetvalue(r.get(), 0, 2);
    const bool revoked = PQgetvalue(r.get(), 0, 3)[0] == 't';
    const bool recently_rotated = PQgetvalue(r.get(), 0, 4)[0] == 't';
    const bool session_expired = PQgetvalue(r.get(), 0, 5)[0] == 't';
    // Idle time since the last refresh, not the age of the session, because make_session renews
    // updated_at.
    if (session_expired) throw AuthException{auth_errors::session_expired()};
    // updated_at is set at rotation. With a grace of 10 seconds, a token rotated 4 seconds ago
    // still gets a successor, while one rotated 30 seconds ago ends the session.
    if (revoked && !recently_rotated) {
        // A rotated token came back: someone holds a copy. End the whole session.
        tx.run("DELETE FROM auth.sessions WHERE id = $1::uuid", {session_id});
        // Must come before the throw, or the destructor would roll the deletion back.
        tx.commit();
        sessions_ended();
        std::cout << R"({"event":"refresh_token_reuse","session_id":")" << session_id << "\"}"
                  << std::endl;
        throw AuthException{auth_errors::refresh_token_reused()};
    }
    // Tabs refreshing at the same moment get a token each within the short grace period.
    if (!revoked)
        tx.run("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE id = $1",
               {id});
    // Stays in the same session and records the used token's hash as the parent of the new one.
    auto session = make_session(tx, user_id, session_id, hash, keys_.jwt_secret,
                                config_.public_url + "/auth/v1", config_.jwt_expiry_seconds);
    tx.commit();
    return json_answer(200, session);
}

HttpAnswer AuthService::logout(const AuthRequest& request) {
    std::string scope = query_value(request.query, "scope");
    // Without a scope, every session of the user ends.
    if (scope.empty()) scope = "global";
    if (scope != "global" && scope != "local" && scope != "others")
        throw AuthException{auth_errors::validation("Unsupported logout scope \"" + scope + "\"")};
    AuthTransaction tx(pool_);
    // The caller's own session must still be live, so a second logout with the same token is
    // refused.
    const auto user = require_user(request.bearer, keys_.jwt_secret, tx);
    if (scope == "global")
        tx.run("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {user.id});
    else if (scope == "local")
        tx.run("DELETE FROM auth.sessions WHERE id = $1::uuid", {user.session_id});
    else
        tx.run("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
               {user.id, user.session_id});
    tx.commit();
    sessions_ended();
    HttpAnswer a;
    a.status = 204;
    // A 204 has no body, so it carries no content type either.
    a.content_type.clear();
    return a;
}

// Only reads, so it never commits; the rollback in the destructor ends the transaction.
HttpAnswer AuthService::get_user(const AuthRequest& request) {
    AuthTransaction tx(pool_);
    const auto user = require_user(request.bearer, keys_.jwt_secret, tx);
    return json_answer(200, load_user(tx, user.id));
}

// Password, metadata and address change in one transaction: if the new address is taken, a
// password sent along is not changed either.
HttpAnswer AuthService::update_user(const AuthRequest& request) {
    const auto body = parse_body(request.body);
    AuthTransaction tx(pool_);
    const auto user = require_user(request.bearer, keys_.jwt_secret, tx);
    const nlohmann::json current = load_user(tx, user.id);
    bool password_changed = false;

    if (body.contains("password") && !body["password"].is_null()) {
        const std::string password = string_field(body, "password");
        if (password_length(password) < config_.min_password_length)
            throw AuthException{auth_errors::weak_password(config_.min_password_length)};
        if (password.size() > 72)
            throw AuthException{
                {422, "validation_failed", "Password cannot be longer than 72 characters"}};
        tx.run(
            "UPDATE auth.users SET encrypted_password = extensions.crypt($2, "
            "extensions.gen_salt('bf', 10)), "
            "updated_at = now() WHERE id = $1::uuid",
            {user.id, password});
        // Whoever signed in with the old password is signed out; this device stays.
        tx.run("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
               {user.id, user.session_id});
        password_changed = true;
    }
    // `||` merges at the top level only: {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}, while a
    // nested object is replaced as a whole.
    if (body.contains("data") && body["data"].is_object()) {
        tx.run(
            "UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, "
            "updated_at = now() "
            "WHERE id = $1::uuid",
            {user.id, body["data"].dump()});
    }
    std::optional<std::string> mail_to;
    std::string link;
    std::optional<Reservation> mail;
    if (body.contains("email") && !body["email"].is_null()) {
        const auto email = normalize_email(string_field(body, "email"));
        if (!email) throw AuthException{auth_errors::invalid_email()};
        // Sending the current address again is no change: no token, no letter, no quota used.
        if (*email != current.value("email", "")) {
            if (tx.value("SELECT 1 FROM auth.users WHERE lower(email) = $1 AND id <> $2::uuid",
                         {*email, user.id}))
                throw AuthException{{422, "email_exists",
                                     "A user with this email address has already been registered"}};
            const auto now = RateLimiter::Clock::now();
            if (!emails_.reserve("all", now)) throw AuthException{auth_errors::email_rate_limit()};
            mail.emplace(emails_, "all", now);
            const std::string token = random_token(32);
            // The old address stays in force; the new one waits in email_change until verify moves
            // it over. A second request overwrites the token, so the earlier link stops working.
            tx.run(
                "UPDATE auth.users SET email_change = $2, email_change_token = $3, "
                "email_change_sent_at = now(), "
                "updated_at = now() WHERE id = $1::uuid",
                {user.id, *email, sha256_hex(token)});
            mail_to = *email;
            link = confirmation_link(token, "email_change", request);
        }
    }
    // Read before the commit but after all updates, so the answer shows the new state, including
    // the pending address.
    const nlohmann::json updated = load_user(tx, user.id);
    if (mail_to) {
        Letter letter = write_letter(
            "email-change", *mail_to, "Bitte bestätige deine neue E-Mail-Adresse",
            "Hallo,\n\nbitte bestätige deine neue E-Mail-Adresse für Tessaro mit diesem Link:\n" +
                link +
                "\n\nDer Link ist 24 Stunden gültig. Bis dahin bleibt deine bisherige Adresse "
                "gültig.");
        tx.commit_with(letter.file);
        mail->keep();
        dispatch(std::move(letter));
    } else {
        tx.commit();
    }
    // Waits for the commit, since only then are the other devices' sessions really gone.
    if (password_changed) sessions_ended();
    return json_answer(200, updated);
}

// Answers alike whether the address is unknown, confirmed or waiting, so it tells no one
// which addresses have accounts.
HttpAnswer AuthService::resend(const AuthRequest& request) {
    const auto body = parse_body(request.body);
    const std::string type = string_field(body, "type");
    if (type != "signup") throw AuthException{auth_errors::resend_type()};
    const auto email = normalize_email(string_field(body, "email"));
    if (!email) throw AuthException{auth_errors::invalid_email()};
    const auto now = RateLimiter::Clock::now();
    if (!emails_.reserve("all", now)) throw AuthException{auth_errors::email_rate_limit()};
    // Given back when no letter goes out, so only written letters use up the hourly quota.
    Reservation mail(emails_, "all", now);
    AuthTransaction tx(pool_);
    // Locks the row, so a confirmation or another resend at the same moment has to wait for this
    // one.
    const auto user_id = tx.value(
        "SELECT id::text FROM auth.users WHERE lower(email) = $1 AND email_confirmed_at IS NULL "
        "FOR UPDATE",
        {*email});
    if (user_id) {
        const std::string token = random_token(32);
        // Replaces the earlier token, so older links stop working, and restarts the 24 hours.
        tx.run(
            "UPDATE auth.users SET confirmation_token = $2, confirmation_sent_at = now(), "
            "updated_at = now() WHERE id = $1::uuid",
            {*user_id, sha256_hex(token)});
        Letter letter = write_confirmation(*email, confirmation_link(token, "signup", request));
        tx.commit_with(letter.file);
        mail.keep();
        dispatch(std::move(letter));
    }
    return json_answer(200, nlohmann::json::object());
}

HttpAnswer AuthService::verify(const AuthRequest& request) {
    const std::string type = query_value(request.query, "type");
    const std::string token = query_value(request.query, "token");
    const std::string redirect = query_value(request.query, "redirect_to");
    bool ok = false;
    // An empty token or another type skips the database and ends in the same answer as an expired
    // link.
    if (!token.empty() && (type == "signup" || type == "email_change")) {
        AuthTransaction tx(pool_);
        std::optional<std::string> id;
        if (type == "signup") {
            // Checks and clears the token in one statement, so a link works once; a second click
            // matches no row. coalesce keeps an earlier confirmation time.
            id = tx.value(
                "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
                "confirmation_token = NULL, updated_at = now() WHERE confirmation_token = $1 "
                "AND confirmation_sent_at > now() - interval '24 hours' RETURNING id::text",
                {sha256_hex(token)});
        } else {
            try {
                id = tx.value(
                    "UPDATE auth.users SET email = email_change, email_change = NULL, "
                    "email_change_token = NULL, "
                    "email_change_sent_at = NULL, updated_at = now() WHERE email_change_token = $1 "
                    "AND email_change_sent_at > now() - interval '24 hours' AND email_change IS "
                    "NOT NULL "
                    "RETURNING id::text",
                    {sha256_hex(token)});
            } catch (const DatabaseFailure&) {
                // Someone else took the address after the change was requested. `id` stays empty,
                // and the link is answered as invalid.
                if (tx.last_error() != "23505") throw;
            }
        }
        if (id) {
            tx.commit();
            ok = true;
        }
    }
    // The target comes from the link, so it is followed only if the configured origins allow it;
    // otherwise the visitor gets the page below.
    if (is_allowed_redirect(CorsPolicy(config_.cors_origins), redirect)) {
        HttpAnswer a;
        a.status = 303;
        a.content_type.clear();
        // The outcome goes into the fragment, which browsers keep to themselves and do not send to
        // the server.
        a.headers.emplace_back(
            "Location", redirect + (ok ? "#type=" + type
                                       : "#error=access_denied&error_code=otp_expired&error_"
                                         "description=Email+link+is+invalid+or+has+expired"));
        return a;
    }
    HttpAnswer a;
    a.status = ok ? 200 : 403;
    a.content_type = "text/html; charset=utf-8";
    a.body = ok ? html_page("E-Mail-Adresse bestätigt",
                            "Danke! Du kannst dich jetzt in Tessaro anmelden.")
                : html_page("Link ungültig", "Der Bestätigungslink ist ungültig oder abgelaufen.");
    return a;
}

}  // namespace tessaro::gateway
