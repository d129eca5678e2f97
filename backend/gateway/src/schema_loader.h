#pragma once
#include <chrono>
#include <memory>
#include <mutex>

#include "pg_pool.h"
#include "schema_cache.h"

namespace tessaro::gateway {

// Reads tables, columns, foreign keys and functions of schema `public` from the catalog.
std::optional<SchemaCache> load_schema(PGconn* conn);

// The current schema cache; reloaded at most every few seconds when a request
// names something it does not know (e.g. after a migration).
class SchemaHolder {
public:
    explicit SchemaHolder(PgPool& pool) : pool_(pool) {}
    bool reload();
    bool reload_if_stale();
    std::shared_ptr<const SchemaCache> current() const;

private:
    PgPool& pool_;
    mutable std::mutex mutex_;
    std::shared_ptr<const SchemaCache> cache_ = std::make_shared<SchemaCache>();
    std::chrono::steady_clock::time_point loaded_at_{};
};

}  // namespace tessaro::gateway
