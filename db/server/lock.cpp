#include "db/server/lock.h"

#include "db/database.h"
#include "db/engine_errors.h"
#include "db/jet/tokenizer.h"

namespace tu::db::server {

namespace {

// The advisory lock's key: two 32-bit numbers, "TaUp" and the practice
// database (1), so that no other program's lock is taken for ours by chance.
constexpr const char* kAdvisoryKey = "1415669104, 1";

// The tables the import's statements name, as the practice program
// spells them.
constexpr const char* kImportTables[] = {"Einstellungen", "TarifeAlt", "Tarife",     "Kassen",
                                         "Behandlungen",  "Patienten", "Wartezimmer", "Leistungen"};

}  // namespace

std::vector<std::string> ExclusiveOpenQueries() {
  // Where the server hides another role's sessions (backend_type is null
  // then), those busy with VACUUM or ANALYZE are taken for the server's own
  // autovacuum workers. Another tarifupdate's session is known by its
  // application name, which every role may see; while this session holds
  // the advisory lock such a session is one that is about to give up.
  return {
      // As a number: a driver may spell a boolean otherwise than libpq's
      // "t" (psqlODBC: "1").
      std::string("SELECT pg_catalog.pg_try_advisory_lock(") + kAdvisoryKey + ")::integer",
      std::string("SELECT count(*) FROM pg_catalog.pg_stat_activity a"
                  " WHERE a.datname = current_database() AND a.pid <> pg_catalog.pg_backend_pid()"
                  " AND coalesce(a.backend_type, 'client backend') = 'client backend'"
                  " AND (a.backend_type IS NOT NULL OR a.pid NOT IN (SELECT pid FROM pg_catalog.pg_stat_progress_vacuum"
                  " UNION ALL SELECT pid FROM pg_catalog.pg_stat_progress_analyze))"
                  " AND NOT (a.application_name = '") +
          kApplicationName +
          "' AND EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.pid = pg_catalog.pg_backend_pid()"
          " AND l.locktype = 'advisory' AND l.granted AND l.classid = 1415669104 AND l.objid = 1 AND l.objsubid = 2))",
  };
}

void CheckExclusiveOpen(const std::vector<std::string>& values) {
  if (values.size() != 2 || values[0] != "1") {
    throw EngineError(kDatabaseBusy, "Die Datenbank wird von einem anderen tarifupdate bearbeitet")
        .withKind(ErrorKind::kLockedByOther);
  }
  if (values[1] != "0") {
    throw EngineError(kDatabaseBusy, "Mit der Datenbank sind " + values[1] + " andere Sitzungen verbunden")
        .withKind(ErrorKind::kLockedByOther);
  }
}

std::string LockTablesStatement(const Schema& schema) {
  std::string tables;
  for (const char* name : kImportTables) {
    if (const TableInfo* table = schema.findTable(name))
      tables += (tables.empty() ? "" : ", ") + QuoteName(table->name);
  }
  return tables.empty() ? "" : "LOCK TABLE " + tables + " IN ACCESS EXCLUSIVE MODE NOWAIT";
}

}  // namespace tu::db::server
