/*
 * Carries one REST request from its raw form to an HTTP answer: session check, parsing, planning,
 * SQL, then a pipelined batch on a pooled connection. The settings statement sits between BEGIN
 * and the request's own statement, because role, claims and timeout hold for that transaction
 * alone. The result goes through stage_response, and where the commit was held back, its verdict
 * picks COMMIT or ROLLBACK. Planning and database errors come back as error answers.
 */
#include "rest_executor.h"

#include <iostream>

#include "session_guard.h"
#include "sql_builder.h"

namespace tessaro::gateway {

ApiError error_from_database(const PgError& e, bool authenticated) {
    // Lost connections and a shutting-down server read as "try again", as on the platform.
    if (e.connection_lost || e.sqlstate.rfind("57P0", 0) == 0) return errors::service_unavailable();
    // Syntax and internal errors would describe our own SQL, which stays private.
    if (e.sqlstate == "42601" || e.sqlstate.rfind("XX", 0) == 0) {
        // The log is where code and message remain, since the client gets just a general internal
        // error.
        std::cerr << "tessaro-backend: database error " << e.sqlstate << ": " << e.message
                  << std::endl;
        return errors::internal();
    }
    ApiError error;
    error.status = http_status_for_sqlstate(e.sqlstate, authenticated);
    error.code = e.sqlstate;
    error.message = e.message;
    error.details = e.detail;
    error.hint = e.hint;
    return error;
}

// The values are bound as parameters, so text from claims or headers cannot become SQL. Their
// order must match $1 to $6. Run outside a transaction block, the settings would be gone before
// the next statement.
PgStatement request_settings_statement(const RequestIdentity& identity,
                                       const RequestSettings& settings) {
    // set_config(..., true) is SET LOCAL; the role name comes from a fixed allow-list.
    return {
        "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
        "set_config('request.headers', $3, true), set_config('request.method', $4, true), "
        "set_config('request.path', $5, true), set_config('statement_timeout', $6, true)",
        {identity.role, identity.claims_json(), settings.headers_json, settings.method,
         settings.path, std::to_string(settings.statement_timeout_ms)}};
}

namespace {

// Expects one row holding body, row count and total, in that order. The length is compared before
// copying, so an oversized body is not duplicated in memory. A null total means no count was made;
// std::stoll would throw on its empty text.
QueryResult read_result(const PGresult* r, size_t max_response_bytes) {
    QueryResult result;
    if (!PQgetisnull(r, 0, 0)) {
        if (static_cast<size_t>(PQgetlength(r, 0, 0)) > max_response_bytes)
            result.too_large = true;
        else
            result.body = std::string(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
    }
    result.rows = std::stoll(PQgetvalue(r, 0, 1));
    if (!PQgetisnull(r, 0, 2)) result.total = std::stoll(PQgetvalue(r, 0, 2));
    return result;
}

Plan plan_with_fresh_schema(const RestRequest& request, SchemaHolder& schema) {
    try {
        return plan_request(request, *schema.current());
    } catch (const ApiException& e) {
        // These codes may mean that the cached schema is older than the database, so planning is
        // tried once more after a reload. If nothing was reloaded, the first error stands; an
        // error from the second attempt goes to the caller.
        const bool unknown_name = e.error.code == "PGRST205" || e.error.code == "PGRST202" ||
                                  e.error.code == "PGRST200" || e.error.code == "42703" ||
                                  e.error.code == "PGRST204";
        if (!unknown_name || !schema.reload_if_stale()) throw;
        return plan_request(request, *schema.current());
    }
}

}  // namespace

HttpAnswer execute_rest(PgPool& pool, SchemaHolder& schema, const RawRestRequest& raw,
                        const RequestIdentity& identity, const RequestSettings& settings) {
    // A signed-out session's token is refused at once, not only when it expires.
    if (identity.authenticated) {
        if (auto ended = ended_session_refusal(identity.claims())) return error_answer(*ended);
    }
    Plan plan;
    SqlQuery query;
    try {
        const RestRequest request = parse_rest_request(raw);
        plan = plan_with_fresh_schema(request, schema);
        query = build_sql(plan, settings.max_response_bytes);
    } catch (const ApiException& e) {
        return error_answer(e.error);
    }
    // Answered before a connection is taken from the pool.
    if (auto answer = answer_without_statement(plan)) return *answer;

    auto acquired = pool.acquire(settings.share, std::chrono::seconds(5));
    if (acquired.over_share) {
        // The client library retries a 503 after Retry-After, by then a share place is free.
        HttpAnswer a = error_answer(errors::over_pool_share(pool.share()));
        a.headers.emplace_back("Retry-After", "1");
        return a;
    }
    if (!acquired.lease) return error_answer(errors::service_unavailable());
    PGconn* conn = acquired.lease->get();

    // One round trip: transaction, settings, statement, and the commit unless the answer
    // must be seen first. A failed batch leaves an aborted transaction, which the pool
    // rolls back when the connection returns.
    const bool commit_later = commit_waits_for_answer(plan);
    // Reads run in a READ ONLY transaction, so the database itself rejects writes to its tables,
    // even from a function the query reaches.
    std::vector<PgStatement> batch = {
        {std::holds_alternative<ReadPlan>(plan.body)
             ? "BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY"
             : "BEGIN ISOLATION LEVEL READ COMMITTED",
         {}},
        request_settings_statement(identity, settings),
        {query.text, query.params},
    };
    const bool is_call = std::holds_alternative<CallPlan>(plan.body);
    // Must follow the call that may set it and precede COMMIT, which ends transaction-local
    // settings. The true argument yields null instead of an error when the setting does not exist.
    if (is_call) batch.push_back({"SELECT current_setting('response.status', true)", {}});
    if (!commit_later) batch.push_back({"COMMIT", {}});
    auto results = pg_pipeline(conn, batch);
    // Results keep the order of the batch: BEGIN is 0, the settings 1, the statement 2 and, for
    // calls, the status query 3. Adding a statement earlier shifts these positions.
    constexpr size_t kStatement = 2;
    // Singled out before the general error loop, which would report it as an ordinary database
    // error. The failed statement has aborted the transaction, so a COMMIT later in the batch
    // saves nothing.
    if (!results[kStatement].ok() && results[kStatement].error->sqlstate == kAnswerOverLimit)
        return error_answer(errors::response_too_large(settings.max_response_bytes));
    // 25P02 just says that an earlier statement failed. If the settings statement fails, the
    // request's statement reports 25P02, and skipping that code leads to the real cause.
    for (const auto& outcome : results) {
        if (!outcome.ok() && outcome.error->sqlstate != "25P02")
            return error_answer(error_from_database(*outcome.error, identity.authenticated));
    }
    // Catches a batch whose sole errors are 25P02, so that no failed result reaches read_result.
    for (const auto& outcome : results)
        if (!outcome.ok())
            return error_answer(error_from_database(*outcome.error, identity.authenticated));

    QueryResult result = read_result(results[kStatement].result.get(), settings.max_response_bytes);
    if (is_call) {
        const PGresult* status = results[3].result.get();
        if (PQntuples(status) == 1 && !PQgetisnull(status, 0, 0))
            result.status_setting = PQgetvalue(status, 0, 0);
    }
    StagedAnswer staged = stage_response(plan, std::move(result), settings.max_response_bytes);
    if (commit_later) {
        // COMMIT can itself fail, for instance on a deferred constraint, and the prepared success
        // answer must then give way to the error. After a refusal the staged error is returned
        // whatever ROLLBACK reports.
        auto end = pg_exec(conn, staged.commit ? "COMMIT" : "ROLLBACK");
        if (!end.ok() && staged.commit)
            return error_answer(error_from_database(*end.error, identity.authenticated));
    }
    return std::move(staged.answer);
}

}  // namespace tessaro::gateway
