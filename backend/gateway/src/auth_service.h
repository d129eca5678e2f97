#pragma once
#include <string>

#include "auth_rules.h"
#include "config.h"
#include "http_answer.h"
#include "mail_courier.h"
#include "outbox.h"
#include "pg_pool.h"
#include "rate_limiter.h"
#include "rest_request.h"
#include "secrets.h"
#include "session_guard.h"

namespace tessaro::gateway {

struct AuthRequest {
    std::string method;
    std::string path;  // below /auth/v1, e.g. "/token"
    QueryParams query;
    std::string body;
    std::string bearer;  // token of the Authorization header, may be empty
    std::string client_ip;
};

// The Auth API subset the client library uses, over the auth schema, as the
// gateway's own role `tessaro_auth_admin`.
class AuthService {
public:
    // `courier` (null without a relay) takes messages on to the relay once they are
    // committed. `sessions` (may be null) learns when sessions end, so REST stops trusting
    // them at once.
    AuthService(PgPool& pool, const Config& config, const InstallationKeys& keys, Outbox& outbox,
                MailCourier* courier, SessionGuard* sessions = nullptr);
    HttpAnswer handle(const AuthRequest& request);

private:
    HttpAnswer signup(const AuthRequest& request);
    HttpAnswer token(const AuthRequest& request);
    HttpAnswer password_grant(const AuthRequest& request, const nlohmann::json& body);
    HttpAnswer refresh_grant(const nlohmann::json& body);
    HttpAnswer logout(const AuthRequest& request);
    HttpAnswer get_user(const AuthRequest& request);
    HttpAnswer update_user(const AuthRequest& request);
    HttpAnswer verify(const AuthRequest& request);
    HttpAnswer resend(const AuthRequest& request);
    HttpAnswer settings() const;
    void sessions_ended();
    std::string confirmation_link(const std::string& token, const std::string& type,
                                  const AuthRequest& request) const;
    // Writes the message to the outbox; `dispatch` takes it on to the relay after the
    // commit, so no one gets a link to a change that was rolled back.
    Letter write_letter(const std::string& kind, const std::string& to, const std::string& subject,
                        const std::string& body);
    Letter write_confirmation(const std::string& email, const std::string& link);
    void dispatch(Letter letter);

    PgPool& pool_;
    const Config& config_;
    const InstallationKeys& keys_;
    Outbox& outbox_;
    MailCourier* courier_;
    SessionGuard* sessions_;
    RateLimiter signin_failures_;  // per address
    RateLimiter emails_;
    RateLimiter password_checks_;  // all sign-ins together
    RateLimiter signups_per_client_;
    RateLimiter signups_;
};

}  // namespace tessaro::gateway
