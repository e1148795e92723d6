#include "import/selection_indexes.h"

namespace tu {

SelectionIndexes::SelectionIndexes(db::Database& db, const std::vector<std::string>& tables) : db_(db) {
  for (const std::string& table : tables) {
    if (db.hasIndexOn(table, {"KasseNr", "LeistungNr"})) continue;
    const std::string sql = std::string("CREATE INDEX ") + kName + " ON " + table + "(KasseNr, LeistungNr)";
    if (!db::SkipFailure(db, [&] { db.execute(sql, db::kFailOnError); })) created_.push_back(table);
  }
}

void SelectionIndexes::drop() {
  for (const std::string& table : created_) {
    db_.execute(std::string("DROP INDEX ") + kName + " ON " + table, db::kFailOnError);
  }
  created_.clear();
}

}  // namespace tu
