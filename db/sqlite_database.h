// The SQLite engine behind tu::db::Database.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"

namespace tu::db {

// Opens the existing database file at `hostPath` exclusively for reading and
// writing; the lock is held until close. Fails at once, without waiting,
// when the file does not exist (it is never created), is not writable, is
// not a database, or another connection holds any lock on it.
std::unique_ptr<Database> OpenExclusive(const std::string& hostPath);

}  // namespace tu::db
