#include "rest_executor.h"

#include <iostream>

#include "sql_builder.h"

namespace tessaro::gateway {

HttpAnswer error_answer(const ApiError& error) {
    HttpAnswer a;
    a.status = error.status;
    // Messages may quote request text, which need not be valid UTF-8.
    a.body = error.to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return a;
}

ApiError error_from_database(const PgError& e, bool authenticated) {
    // Lost connections and a shutting-down server read as "try again", as on the platform.
    if (e.connection_lost || e.sqlstate.rfind("57P0", 0) == 0) return errors::service_unavailable();
    // Syntax and internal errors would describe our own SQL, which stays private.
    if (e.sqlstate == "42601" || e.sqlstate.rfind("XX", 0) == 0) {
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

PgStatement request_settings_statement(const RequestIdentity& identity,
                                       const RequestSettings& settings) {
    // set_config(..., true) is SET LOCAL; the role name comes from a fixed allow-list.
    return {
        "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
        "set_config('request.headers', $3, true), set_config('request.method', $4, true), "
        "set_config('request.path', $5, true), set_config('statement_timeout', $6, true)",
        {identity.role, identity.claims_json, settings.headers_json, settings.method, settings.path,
         std::to_string(settings.statement_timeout_ms)}};
}

namespace {

std::string content_range(long long offset, long long rows, std::optional<long long> total) {
    const std::string total_text = total ? std::to_string(*total) : "*";
    if (rows <= 0) return "*/" + total_text;
    return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + total_text;
}

Plan plan_with_fresh_schema(const RestRequest& request, SchemaHolder& schema) {
    try {
        return plan_request(request, *schema.current());
    } catch (const ApiException& e) {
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
    Plan plan;
    SqlQuery query;
    try {
        const RestRequest request = parse_rest_request(raw);
        plan = plan_with_fresh_schema(request, schema);
        query = build_sql(plan);
    } catch (const ApiException& e) {
        return error_answer(e.error);
    }
    const auto* mutation = std::get_if<MutationPlan>(&plan.body);
    const auto* call = std::get_if<CallPlan>(&plan.body);
    const auto* read = std::get_if<ReadPlan>(&plan.body);

    // An update with nothing to change touches no row.
    if (mutation && mutation->action == Action::Update && mutation->payload_columns.empty()) {
        HttpAnswer a;
        a.status = mutation->representation ? 200 : 204;
        a.body = mutation->representation ? (plan.singular ? "" : "[]") : "";
        if (plan.singular && mutation->representation)
            return error_answer(errors::singular_mismatch(0));
        return a;
    }

    auto lease = pool.acquire(std::chrono::seconds(5));
    if (!lease) return error_answer(errors::service_unavailable());
    PGconn* conn = lease->get();

    // One round trip: transaction, settings, statement, and the commit unless the row
    // count must be seen first. A failed batch leaves an aborted transaction, which the
    // pool rolls back when the connection returns.
    const bool singular_applies = plan.singular && !(call && !call->returns_set);
    // A change whose answer could be too large is committed only once the answer is known
    // to fit, so a refused answer never hides a change that happened.
    const bool body_may_change_data =
        (mutation && mutation->representation) || (call && !call->returns_void);
    const bool commit_after_check = singular_applies || body_may_change_data;
    std::vector<PgStatement> batch = {
        {read ? "BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY"
              : "BEGIN ISOLATION LEVEL READ COMMITTED",
         {}},
        request_settings_statement(identity, settings),
        {query.text, query.params},
    };
    if (!commit_after_check) batch.push_back({"COMMIT", {}});
    auto results = pg_pipeline(conn, batch);
    for (const auto& outcome : results) {
        if (!outcome.ok() && outcome.error->sqlstate != "25P02")
            return error_answer(error_from_database(*outcome.error, identity.authenticated));
    }
    for (const auto& outcome : results)
        if (!outcome.ok())
            return error_answer(error_from_database(*outcome.error, identity.authenticated));
    const PGresult* r = results[2].result.get();
    const bool body_null = PQgetisnull(r, 0, 0);
    if (!body_null && static_cast<size_t>(PQgetlength(r, 0, 0)) > settings.max_response_bytes) {
        if (commit_after_check) pg_exec(conn, "ROLLBACK");
        return error_answer(errors::response_too_large(settings.max_response_bytes));
    }
    std::string body = body_null ? "" : PQgetvalue(r, 0, 0);
    const long long rows = std::stoll(PQgetvalue(r, 0, 1));
    std::optional<long long> total;
    if (!PQgetisnull(r, 0, 2)) total = std::stoll(PQgetvalue(r, 0, 2));

    if (singular_applies && rows != 1) {
        pg_exec(conn, "ROLLBACK");
        return error_answer(errors::singular_mismatch(rows));
    }
    if (commit_after_check) {
        auto commit = pg_exec(conn, "COMMIT");
        if (!commit.ok())
            return error_answer(error_from_database(*commit.error, identity.authenticated));
    }

    HttpAnswer a;
    if (plan.singular) a.content_type = "application/vnd.pgrst.object+json; charset=utf-8";
    if (read) {
        const long long offset = read->offset.value_or(0);
        // A HEAD answer transfers no rows, so it names only the total.
        a.headers.emplace_back("Content-Range", plan.head ? content_range(0, 0, total)
                                                          : content_range(offset, rows, total));
        a.status = (total && offset + rows < *total && !plan.singular) ? 206 : 200;
        a.body = plan.head ? "" : body;
    } else if (mutation) {
        if (mutation->action == Action::Insert) {
            a.status = 201;
            a.headers.emplace_back("Content-Range", "*/*");
        } else {
            a.status = mutation->representation ? 200 : 204;
            a.headers.emplace_back("Content-Range", content_range(0, rows, std::nullopt));
        }
        if (mutation->representation) a.body = body;
    } else {
        a.status = call->returns_void ? 204 : 200;
        a.body = call->returns_void ? "" : body;
    }
    if (a.status == 204) a.content_type.clear();
    return a;
}

}  // namespace tessaro::gateway
