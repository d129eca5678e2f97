/*
 * Builds a SchemaCache from three catalog queries on one connection, and gives nothing if one of
 * them fails, so no half-filled cache gets out. SchemaHolder does this work without holding its
 * mutex and takes it only to swap in the finished cache. Requests still holding the previous
 * shared_ptr keep a consistent view until they let it go.
 */
#include "schema_loader.h"

#include <nlohmann/json.hpp>

namespace tessaro::gateway {
namespace {

// Covers tables, views, materialized views, foreign tables and partitioned tables. Positive attnum
// leaves out system columns; dropped ones stay in pg_attribute and must be filtered.
constexpr const char* kColumnsSql = R"(
SELECT c.relname, a.attname
FROM pg_class c
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'f', 'p')
ORDER BY c.relname, a.attnum)";

// WITH ORDINALITY keeps the key order, so columns[i] pairs with referenced_columns[i] in composite
// keys. JSON text spares the loader from parsing PostgreSQL array literals.
constexpr const char* kForeignKeysSql = R"(
SELECT con.conname, c.relname, rc.relname,
  (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.conkey) WITH ORDINALITY AS k(attnum, ord)
     JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum)::text,
  (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.confkey) WITH ORDINALITY AS k(attnum, ord)
     JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.attnum)::text
FROM pg_constraint con
JOIN pg_class c ON c.oid = con.conrelid
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_class rc ON rc.oid = con.confrelid
JOIN pg_namespace rn ON rn.oid = rc.relnamespace
WHERE con.contype = 'f' AND n.nspname = 'public' AND rn.nspname = 'public'
ORDER BY con.conname)";

// proargnames is null if no argument has a name, and proargmodes is null if all are plain inputs;
// coalesce turns these into JSON the loader can parse.
constexpr const char* kFunctionsSql = R"(
SELECT p.proname, p.proretset, p.prorettype = 'pg_catalog.void'::regtype,
  coalesce(array_to_json(p.proargnames)::text, '[]'),
  coalesce(array_to_json(p.proargmodes)::text, 'null'),
  p.pronargs, p.pronargdefaults
FROM pg_proc p
JOIN pg_namespace n ON n.oid = p.pronamespace
WHERE n.nspname = 'public' AND p.prokind = 'f')";

}  // namespace

std::optional<SchemaCache> load_schema(PGconn* conn) {
    SchemaCache cache;
    auto columns = pg_exec(conn, kColumnsSql);
    if (!columns.ok()) return std::nullopt;
    for (int i = 0; i < PQntuples(columns.result.get()); ++i) {
        const std::string table = PQgetvalue(columns.result.get(), i, 0);
        auto& t = cache.tables[table];
        t.name = table;
        t.columns.emplace_back(PQgetvalue(columns.result.get(), i, 1));
    }
    auto fks = pg_exec(conn, kForeignKeysSql);
    if (!fks.ok()) return std::nullopt;
    for (int i = 0; i < PQntuples(fks.result.get()); ++i) {
        ForeignKey fk;
        fk.constraint = PQgetvalue(fks.result.get(), i, 0);
        fk.table = PQgetvalue(fks.result.get(), i, 1);
        fk.referenced_table = PQgetvalue(fks.result.get(), i, 2);
        fk.columns = nlohmann::json::parse(PQgetvalue(fks.result.get(), i, 3))
                         .get<std::vector<std::string>>();
        fk.referenced_columns = nlohmann::json::parse(PQgetvalue(fks.result.get(), i, 4))
                                    .get<std::vector<std::string>>();
        cache.foreign_keys.push_back(std::move(fk));
    }
    auto fns = pg_exec(conn, kFunctionsSql);
    if (!fns.ok()) return std::nullopt;
    for (int i = 0; i < PQntuples(fns.result.get()); ++i) {
        Function fn;
        fn.name = PQgetvalue(fns.result.get(), i, 0);
        fn.returns_set = PQgetvalue(fns.result.get(), i, 1)[0] == 't';
        fn.returns_void = PQgetvalue(fns.result.get(), i, 2)[0] == 't';
        const auto names = nlohmann::json::parse(PQgetvalue(fns.result.get(), i, 3));
        const auto modes = nlohmann::json::parse(PQgetvalue(fns.result.get(), i, 4));
        const int input_count = std::stoi(PQgetvalue(fns.result.get(), i, 5));
        const int defaults = std::stoi(PQgetvalue(fns.result.get(), i, 6));
        int input_index = 0;
        // names also lists output arguments and may be empty, so the loop runs to the longer of
        // the two: two unnamed inputs still give two arguments with empty names.
        for (size_t k = 0; k < names.size() || static_cast<int>(k) < input_count; ++k) {
            const std::string mode =
                modes.is_array() && k < modes.size() ? modes[k].get<std::string>() : "i";
            // Output arguments are not passed by the caller. Skipping them before input_index
            // moves keeps the default calculation right.
            if (mode == "o" || mode == "t") continue;
            FunctionArgument arg;
            arg.name = k < names.size() ? names[k].get<std::string>() : "";
            // PostgreSQL allows defaults only at the end of the inputs: with 3 inputs and 1
            // default, only index 2 qualifies.
            arg.has_default = input_index >= input_count - defaults;
            ++input_index;
            fn.arguments.push_back(std::move(arg));
        }
        cache.functions.insert({fn.name, std::move(fn)});
    }
    return cache;
}

// On failure the old cache stays in use. The queries run before the lock is taken, so current()
// never waits for the database.
bool SchemaHolder::reload() {
    auto lease = pool_.acquire(std::chrono::seconds(5));
    if (!lease) return false;
    auto cache = load_schema(lease->get());
    if (!cache) return false;
    std::lock_guard lock(mutex_);
    cache_ = std::make_shared<const SchemaCache>(std::move(*cache));
    loaded_at_ = std::chrono::steady_clock::now();
    return true;
}

// Checking and stamping loaded_at_ under one lock lets a single thread through when several find
// the cache stale; a failed reload also holds off the next for two seconds. The inner block must
// end before reload(), which locks the same non-recursive mutex. False means either too soon or
// failed.
bool SchemaHolder::reload_if_stale() {
    {
        std::lock_guard lock(mutex_);
        if (std::chrono::steady_clock::now() - loaded_at_ < std::chrono::seconds(2)) return false;
        loaded_at_ = std::chrono::steady_clock::now();
    }
    return reload();
}

std::shared_ptr<const SchemaCache> SchemaHolder::current() const {
    std::lock_guard lock(mutex_);
    return cache_;
}

}  // namespace tessaro::gateway
