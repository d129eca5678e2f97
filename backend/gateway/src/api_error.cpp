/*
 * Builds the error answers of the REST data API. Each factory in `errors` fills an ApiError by
 * position (status, code, message, details, hint), and to_json turns it into the response body
 * while the status travels beside it. http_status_for_sqlstate stands apart from the factories: it
 * picks the status for an error the database itself reported. No function here keeps state, so
 * they can be called in any order.
 */
#include "api_error.h"

namespace tessaro::gateway {

// All four keys are written each time; absent details or hint become JSON null, not a missing key.
// The status is left out, so the caller has to set it on the HTTP response itself.
nlohmann::json ApiError::to_json() const {
    nlohmann::json j;
    j["code"] = code;
    j["details"] = details ? nlohmann::json(*details) : nlohmann::json(nullptr);
    j["hint"] = hint ? nlohmann::json(*hint) : nlohmann::json(nullptr);
    j["message"] = message;
    return j;
}

namespace errors {

ApiError parse_error(const std::string& message, const std::string& details) {
    return {400, "PGRST100", message, details, std::nullopt};
}
ApiError invalid_body(const std::string& message) {
    return {400, "PGRST102", message, std::nullopt, std::nullopt};
}
ApiError table_not_found(const std::string& table) {
    return {404, "PGRST205", "Could not find the table 'public." + table + "' in the schema cache",
            std::nullopt, std::nullopt};
}
// Uses PostgreSQL's own SQLSTATE for an undefined column. A column missing while a payload is
// checked gets PGRST204 from the next factory instead, so a client can tell the two apart.
ApiError column_not_found(const std::string& table, const std::string& column) {
    return {400, "42703", "column " + table + "." + column + " does not exist", std::nullopt,
            std::nullopt};
}
ApiError payload_column_not_found(const std::string& table, const std::string& column) {
    return {400, "PGRST204",
            "Could not find the '" + column + "' column of '" + table + "' in the schema cache",
            std::nullopt, std::nullopt};
}
ApiError relationship_not_found(const std::string& parent, const std::string& child) {
    return {400, "PGRST200",
            "Could not find a relationship between '" + parent + "' and '" + child +
                "' in the schema cache",
            "Searched for a foreign key relationship between '" + parent + "' and '" + child +
                "' in the schema 'public', but no matches were found.",
            std::nullopt};
}
// Status 300 rather than a 4xx: several relationships would fit, and the hint asks the caller to
// name a foreign key column instead of the child.
ApiError ambiguous_relationship(const std::string& parent, const std::string& child) {
    return {300, "PGRST201",
            "Could not embed because more than one relationship was found for '" + parent +
                "' and '" + child + "'",
            std::nullopt, "Try changing '" + child + "' to one of the foreign key columns."};
}
// An empty argument_list reads "f()" in the message and "without parameters" in the details; "a,
// b" reads "f(a, b)" and "with parameters a, b".
ApiError function_not_found(const std::string& function, const std::string& argument_list) {
    return {404, "PGRST202",
            "Could not find the function public." + function + "(" + argument_list +
                ") in the schema cache",
            "Searched for the function public." + function +
                (argument_list.empty() ? std::string(" without parameters")
                                       : " with parameters " + argument_list) +
                ", but no matches were found in the schema cache.",
            std::nullopt};
}
ApiError singular_mismatch(long long rows) {
    return {406, "PGRST116", "Cannot coerce the result to a single JSON object",
            "The result contains " + std::to_string(rows) + " rows", std::nullopt};
}
ApiError jwt_invalid(const std::string& message) {
    return {401, "PGRST301", message, std::nullopt, std::nullopt};
}
ApiError jwt_expired() { return {401, "PGRST303", "JWT expired", std::nullopt, std::nullopt}; }
ApiError missing_where(const std::string& command) {
    return {400, "21000", command + " requires a WHERE clause", std::nullopt, std::nullopt};
}
// Shares status and code with parse_error, so only the message tells a client which of the two it
// got.
ApiError unsupported(const std::string& message) {
    return {400, "PGRST100", message, std::nullopt, std::nullopt};
}
ApiError payload_too_large() {
    return {413, "PGRST413", "Request body too large", std::nullopt, std::nullopt};
}
ApiError body_too_deep(size_t max_depth) {
    return {400, "PGRST102", "Empty or invalid json",
            "Arrays and objects are nested deeper than " + std::to_string(max_depth) + " levels",
            std::nullopt};
}
ApiError request_timeout() {
    return {408, "PGRST408", "Request not received in time", std::nullopt, std::nullopt};
}
ApiError headers_too_large() {
    return {431, "PGRST431", "Request header fields too large", std::nullopt, std::nullopt};
}
ApiError uri_too_long() {
    return {414, "PGRST414", "Request URI too long", std::nullopt, std::nullopt};
}
ApiError response_too_large(size_t max_bytes) {
    return {500, "PGRST500", "Response too large",
            "The answer would exceed " + std::to_string(max_bytes) + " bytes",
            "Ask for fewer rows or columns, e.g. with limit or select"};
}
ApiError service_unavailable() {
    return {503, "PGRST001", "Database client error. Retrying the connection.", std::nullopt,
            std::nullopt};
}
ApiError too_many_connections() {
    return {503, "PGRST003", "Too many connections from this client", std::nullopt,
            "Close idle connections and retry"};
}
ApiError internal() {
    return {500, "PGRST000", "Internal server error", std::nullopt, std::nullopt};
}
// Same status and code as too_many_connections; the details name the share, which sets this case
// apart.
ApiError over_pool_share(size_t share) {
    return {503, "PGRST003", "Too many concurrent requests from this caller",
            "Each caller may use at most " + std::to_string(share) +
                " database connections at once; earlier requests are still running",
            "Wait for earlier requests to finish, then retry"};
}

}  // namespace errors

// Goes from exact codes to two-character classes, and the first match wins. The order matters:
// 57014 gives 504 and 57P01 gives 503 only because both are tested before class 57, which gives
// 500. The same holds for 25006 before class 25 and P0001 before class P0.
int http_status_for_sqlstate(const std::string& s, bool authenticated) {
    // An SQLSTATE has exactly five characters; other text, including an empty string, says nothing
    // about the cause and counts as a server error.
    if (s.size() != 5) return 500;
    const std::string cls = s.substr(0, 2);
    if (s == "23503" || s == "23505") return 409;
    if (s == "25006") return 405;
    if (s == "42883" || s == "42P01") return 404;
    // Missing privilege: an anonymous caller may get further by signing in (401), a signed-in one
    // will not (403).
    if (s == "42501") return authenticated ? 403 : 401;
    // Needs its own line, since class 42 has no rule below and would end in the final 400.
    if (s == "42P17") return 500;
    if (s == "P0001") return 400;
    if (s == "57014") return 504;
    if (s == "57P01" || s == "57P02" || s == "57P03") return 503;
    if (cls == "08" || cls == "53") return 503;
    if (cls == "0L" || cls == "0P" || cls == "28") return 403;
    if (cls == "09" || cls == "25" || cls == "2D" || cls == "2F" || cls == "38" || cls == "39" ||
        cls == "3B" || cls == "40" || cls == "54" || cls == "55" || cls == "57" || cls == "58" ||
        cls == "F0" || cls == "HV" || cls == "P0" || cls == "XX")
        return 500;
    // What is left is put down to the request, for example 22P02 (malformed value) or 23502 (null
    // in a NOT NULL column).
    return 400;
}

}  // namespace tessaro::gateway
