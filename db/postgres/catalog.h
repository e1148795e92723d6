// The server's catalog as the translation's schema model: the tables that
// unqualified names reach (the search path), their columns with the types
// as the server spells them, and their indexes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "db/jet/schema.h"
#include "db/postgres/connection.h"

namespace tu::db::postgres {

struct Catalog {
  Schema schema;
  // The key columns of each index, in index order, up to the first that is
  // an expression, by the index's stored name.
  std::unordered_map<std::string, std::vector<std::string>> indexColumns;
};

// The statements that read the catalog, and the catalog from their results.
std::vector<Command> CatalogQueries();
Catalog ReadCatalog(const Result& columns, const Result& indexes);

}  // namespace tu::db::postgres
