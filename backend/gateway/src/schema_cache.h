#pragma once
#include <map>
#include <string>
#include <vector>

namespace tessaro::gateway {

// What the catalog says about schema `public`; every name in a request is checked
// against this before it reaches SQL.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    bool has_column(const std::string& column) const;
};

struct ForeignKey {
    std::string constraint;
    std::string table;  // the referencing table
    std::vector<std::string> columns;
    std::string referenced_table;
    std::vector<std::string> referenced_columns;
};

struct FunctionArgument {
    std::string name;
    bool has_default = false;
};

struct Function {
    std::string name;
    std::vector<FunctionArgument> arguments;
    bool returns_set = false;
    bool returns_void = false;
};

struct SchemaCache {
    std::map<std::string, Table> tables;
    std::vector<ForeignKey> foreign_keys;
    std::multimap<std::string, Function> functions;

    const Table* find_table(const std::string& name) const;
};

}  // namespace tessaro::gateway
