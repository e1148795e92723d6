// The import of the tariff files into one practice database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/change_report.h"
#include "os/drives.h"
#include "ui/ui.h"

namespace tu {

// How a run imports: explicitly handed to each ImportTariffs call.
struct ImportContext {
  // A trial run: each file's transaction is rolled back where it would be
  // committed; everything else happens as in a real run.
  bool trialRun = false;
  // Receives one entry per file with its outcome and what it changed; null
  // when nobody asks.
  ChangeReport* report = nullptr;
  // The database's place in the run, from 1, and of how many, for the
  // progress; 0: not named.
  int databaseNumber = 0;
  int databaseCount = 0;
};

// Finds the tariff files for `dbPath`, opens the database exclusively, asks,
// prepares it and reads each confirmed file, each file in a transaction of
// its own. Errors that end the program propagate after that file's
// transaction has been rolled back.
void ImportTariffs(UserInterface& ui, Drives& drives, const std::string& dbPath, const ImportContext& context = {});

// Opens the database exclusively, asking the user to close the practice
// program everywhere for as long as another program holds it; the status
// line says why the open failed. A cause that no retry fixes gets a box
// that names it and says what to do. Null then or on Cancel, with `cause`
// saying why and `how` which of the two.
std::unique_ptr<db::Database> OpenExclusive(UserInterface& ui, const Drives& drives, const std::string& dbPath,
                                            db::OpenMode mode, std::string& cause, LeftOut& how);
// Begins the transaction on `db`, opened by OpenExclusive; where a session
// that connected since holds a table, asks again to close the practice
// program and opens the database anew. Null on Cancel, with `cause` and
// `how`.
std::unique_ptr<db::Database> BeginFile(UserInterface& ui, const Drives& drives, const std::string& dbPath,
                                        db::OpenMode mode, std::unique_ptr<db::Database> db, std::string& cause,
                                        LeftOut& how);

// The housekeeping, backup and schema upgrade before a file is read; each
// step on its own, a failing step skipped silently. The rows each step
// changed go to `report`.
void PrepareDatabase(db::Database& db, FileReport& report);
void PrepareDatabase(db::Database& db);

// How many of a file's warnings the confirmation question lists.
inline constexpr size_t kWarningsAsked = 5;
// The last sentence of a question that lists warnings.
inline constexpr const char* kCheckTheFile = "Bitte prüfen Sie die Datei; mit Nein wird sie nicht eingespielt.";

// The confirmation question of a file: the question alone for a file
// without warnings; otherwise after an empty line how many there are
// (`count`, of which `warnings` are the first) and the first
// kWarningsAsked of them, each with its line, "…" for the rest, and after
// an empty line kCheckTheFile.
std::string ConfirmationText(const std::string& tariffFile, const std::string& dbPath,
                             const std::vector<Warning>& warnings, int64_t count);

// Why the exclusive open failed, one German sentence naming `dbPath`: for
// the status line beside the request to close the practice program (another
// program holds the database), or for the box of a cause that no retry
// fixes (read-only, no database, an Access database, a refused login,
// missing rights on the server, an unreachable server).
std::string OpenFailureCause(const Error& error, const std::string& dbPath);
// What to do about such a cause, German.
std::string OpenFailureAdvice(const Error& error);

}  // namespace tu
