// The server's catalog as the translation's schema model: the tables that
// unqualified names reach (the search path), their columns with the types
// as the server spells them, and their indexes.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/jet/schema.h"

namespace tu::db::server {

struct Catalog {
  Schema schema;
  // The key columns of each index, in index order, up to the first that is
  // an expression, by the index's stored name.
  std::unordered_map<std::string, std::vector<std::string>> indexColumns;

  // The key columns of `index`; none for an index the catalog does not know.
  std::vector<std::string> columnsOfIndex(const std::string& index) const {
    const auto found = indexColumns.find(index);
    return found == indexColumns.end() ? std::vector<std::string>{} : found->second;
  }
};

// The rows of one statement in the server's text form, whichever way they
// came from the server.
struct TextRows {
  std::vector<std::vector<std::optional<std::string>>> values;

  int rows() const { return static_cast<int>(values.size()); }
  // The value at `row`, `column`; null for NULL.
  const char* text(int row, int column) const {
    const std::optional<std::string>& value = values.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
    return value ? value->c_str() : nullptr;
  }
};

// The statements that read the catalog, and the catalog from their results.
std::vector<std::string> CatalogQueries();
Catalog ReadCatalog(const TextRows& columns, const TextRows& indexes);

}  // namespace tu::db::server
