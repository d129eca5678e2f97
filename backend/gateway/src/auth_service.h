#pragma once
#include <string>

#include "auth_rules.h"
#include "config.h"
#include "http_answer.h"
#include "outbox.h"
#include "pg_pool.h"
#include "rate_limiter.h"
#include "rest_request.h"
#include "secrets.h"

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
    AuthService(PgPool& pool, const Config& config, const InstallationKeys& keys, Outbox& outbox);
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
    HttpAnswer settings() const;

    PgPool& pool_;
    const Config& config_;
    const InstallationKeys& keys_;
    Outbox& outbox_;
    RateLimiter signin_failures_;
    RateLimiter emails_;
};

}  // namespace tessaro::gateway
