// Indexes for the statements of one file's import.
#pragma once

#include <string>
#include <vector>

#include "db/database.h"

namespace tu {

// Every history and repricing statement selects the rows of one Kasse and
// one service. Where Tarife or Behandlungen have no index on (KasseNr,
// LeistungNr), one is created for the reading of a file and dropped again
// before the file's commit, so that the practice database keeps the schema
// its program gave it. Indexes that exist already are used and left alone.
class SelectionIndexes {
 public:
  // The index name, the same on each table (index names belong to their
  // table).
  static constexpr const char* kName = "tarifupdate_KasseNr_LeistungNr";

  // Creates the missing indexes inside the open transaction. A table where
  // creating one fails (no such columns) is read without it.
  explicit SelectionIndexes(db::Database& db) : SelectionIndexes(db, {"Tarife", "Behandlungen"}) {}
  // The same for `tables` alone.
  SelectionIndexes(db::Database& db, const std::vector<std::string>& tables);

  // Drops the indexes created; called before the commit. A failure throws:
  // the file must not be committed with them.
  void drop();

 private:
  db::Database& db_;
  std::vector<std::string> created_;  // tables
};

}  // namespace tu
