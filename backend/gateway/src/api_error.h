#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaro::gateway {

// Every error the REST data API answers: the JSON shape the client library parses.
struct ApiError {
    int status = 400;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;

    nlohmann::json to_json() const;
};

// Thrown by the parser and planner; the HTTP layer turns it into the response.
struct ApiException {
    ApiError error;
};

namespace errors {
ApiError parse_error(const std::string& message, const std::string& details);
ApiError invalid_body(const std::string& message);
ApiError table_not_found(const std::string& table);
ApiError column_not_found(const std::string& table, const std::string& column);
ApiError payload_column_not_found(const std::string& table, const std::string& column);
ApiError relationship_not_found(const std::string& parent, const std::string& child);
ApiError ambiguous_relationship(const std::string& parent, const std::string& child);
ApiError function_not_found(const std::string& function, const std::string& argument_list);
ApiError singular_mismatch(long long rows);
ApiError jwt_invalid(const std::string& message);
ApiError jwt_expired();
ApiError missing_where(const std::string& command);
ApiError unsupported(const std::string& message);
ApiError payload_too_large();
ApiError body_too_deep(size_t max_depth);
ApiError request_timeout();
ApiError headers_too_large();
ApiError uri_too_long();
ApiError response_too_large(size_t max_bytes);
ApiError service_unavailable();
ApiError too_many_connections();  // one address holds its whole quota of connections
ApiError internal();
ApiError over_pool_share(size_t share);
}  // namespace errors

// The one SQLSTATE → HTTP status map; `authenticated` decides 401 vs 403 for 42501.
int http_status_for_sqlstate(const std::string& sqlstate, bool authenticated);

}  // namespace tessaro::gateway
