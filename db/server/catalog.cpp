#include "db/server/catalog.h"

namespace tu::db::server {

std::vector<std::string> CatalogQueries() {
  return {
      // Tables (also partitioned ones) in the order they were made, with
      // their columns in order.
      "SELECT c.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)"
              " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid"
              " WHERE c.relkind IN ('r', 'p') AND pg_catalog.pg_table_is_visible(c.oid)"
              " AND c.relnamespace NOT IN ('pg_catalog'::regnamespace, 'information_schema'::regnamespace)"
              " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.oid, a.attnum",
      // Each index's key columns; a column of an expression comes as null.
      "SELECT t.relname, i.relname, a.attname, x.indisprimary"
              " FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class t ON t.oid = x.indrelid"
              " JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid"
              " CROSS JOIN LATERAL unnest(CAST(x.indkey AS int2[])) WITH ORDINALITY AS k(attnum, n)"
              " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum"
              " WHERE t.relkind IN ('r', 'p') AND pg_catalog.pg_table_is_visible(t.oid) AND k.n <= x.indnkeyatts"
              " AND t.relnamespace NOT IN ('pg_catalog'::regnamespace, 'information_schema'::regnamespace)"
              " ORDER BY t.oid, i.oid, k.n",
  };
}

Catalog ReadCatalog(const TextRows& columns, const TextRows& indexes) {
  Catalog catalog;
  SchemaBuilder tables;
  for (int row = 0; row < columns.rows(); ++row)
    tables.addColumn(columns.text(row, 0), columns.text(row, 1), columns.text(row, 2));
  std::unordered_map<std::string, bool> expressionSeen;
  for (int row = 0; row < indexes.rows(); ++row) {
    const std::string table = indexes.text(row, 0);
    TableInfo* info = tables.find(table);
    if (!info) continue;
    const std::string index = indexes.text(row, 1);
    auto [entry, added] = catalog.indexColumns.try_emplace(index);
    if (added) info->indexes.push_back(index);
    const char* column = indexes.text(row, 2);
    if (!column) expressionSeen[index] = true;
    if (column && !expressionSeen[index]) entry->second.emplace_back(column);
    // A boolean as libpq gives it ("t"), or as a driver does ("1").
    const std::string_view primary = indexes.text(row, 3);
    if (column && (primary == "t" || primary == "1")) info->primaryKey.emplace_back(column);
  }
  catalog.schema = tables.build();
  return catalog;
}

}  // namespace tu::db::server
