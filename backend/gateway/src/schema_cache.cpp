/*
 * Looks up tables and columns by exact name; find_table returns a pointer into the cache, or null
 * if unknown.
 */
#include "schema_cache.h"

#include <algorithm>

namespace tessaro::gateway {

bool Table::has_column(const std::string& column) const {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

const Table* SchemaCache::find_table(const std::string& name) const {
    auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
}

}  // namespace tessaro::gateway
