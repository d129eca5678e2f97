#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "api_error.h"
#include "http_answer.h"
#include "pg_pool.h"
#include "pool_share.h"
#include "response_stage.h"
#include "rest_request.h"
#include "schema_loader.h"
#include "verified_tokens.h"

namespace tessaro::gateway {

// Who the verified token says the caller is.
struct RequestIdentity {
    std::string role;                            // anon, authenticated or service_role
    std::shared_ptr<const VerifiedToken> token;  // the verified claims, never empty
    bool authenticated = false;

    const nlohmann::json& claims() const { return token->claims; }
    const std::string& claims_json() const { return token->claims_json; }
};

struct RequestSettings {
    std::string headers_json;  // request headers, lower-cased names
    std::string method;
    std::string path;
    int statement_timeout_ms = 8000;
    size_t max_response_bytes = 16 << 20;
    ShareTicket share;  // whose share of the pool the request uses
};

ApiError error_from_database(const PgError& error, bool authenticated);

// The statement that gives the request's transaction its role, claims, headers and
// timeout as transaction-local settings (SET LOCAL).
PgStatement request_settings_statement(const RequestIdentity& identity,
                                       const RequestSettings& settings);

// Parser → planner → SQL builder → one transaction → response stage.
HttpAnswer execute_rest(PgPool& pool, SchemaHolder& schema, const RawRestRequest& raw,
                        const RequestIdentity& identity, const RequestSettings& settings);

}  // namespace tessaro::gateway
