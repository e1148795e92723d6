// What a stored tariff file keeps in the practice database so that it can be
// taken back: the rows its transaction changes, as they were before it and
// as it left them, in tables of the program's own.
//
// Table "Tarifupdate" lists the stored files, one row each: Nr (from 1),
// Datei, Eingespielt ("yyyy-mm-dd hh:mm:ss", local time), Rechner,
// Zurueckgenommen (when it was taken back; null while it stands). The rows of
// file <Nr> lie in tables "Tarifupdate<Nr><Tabelle>" with the columns and
// declared types of the practice table they copy (SELECT * INTO):
//
//   <Nr>Einstellungen           the "Laufnummer" settings the preparation removes
//   <Nr>TarifeAlt               TarifeAlt as it was (none: there was no TarifeAlt)
//   <Nr>Kassen, <Nr>KassenNeu   Kassen before and after the file
//   <Nr>Tarife, <Nr>TarifeNeu   Tarife before and after the file
//   <Nr>Behandlungen, <Nr>BehandlungenNeu
//                               the treatments the file may reprice (its
//                               services inside its period, service 84's three
//                               months before included), before and after
//   <Nr>BehandlungenGeloescht, <Nr>Patienten, <Nr>Wartezimmer
//                               the rows flagged deleted that the preparation removes
//
// Rows are told apart by a table's primary key where it has one of one
// column (Behandlungen.BehandlungNr, Kassen.KasseNr): the after copy holds the
// rows of the keys of the before copy. A table without one (Tarife) is
// compared as a whole, by every column of every row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/reader.h"

namespace tu {

inline constexpr const char* kFilesTable = "Tarifupdate";

// A stored file as table Tarifupdate lists it.
struct KeptFile {
  int64_t nr = 0;
  std::string file;
  std::string stored;  // "yyyy-mm-dd hh:mm:ss"
  std::string computer;
};

// "30.12.2026, 21:37" of a stored "2026-12-30 21:37:05".
std::string StoredWhen(const std::string& stored);

// The keeping of one file, inside the file's transaction.
class Keeping {
 public:
  // Before the preparation: numbers the file, lists it in Tarifupdate and
  // copies the rows the transaction may change. `preview` says what the
  // file may reprice; null: not known, every treatment not flagged deleted
  // is kept. Errors travel on, saying that the file is not imported without
  // what it keeps.
  static Keeping Begin(db::Database& db, const std::string& file, const FilePreview* preview);

  // After the file's last change, before the commit: copies the rows as the
  // file left them.
  void finish();

 private:
  Keeping(db::Database& db, int64_t nr, std::string treatments)
      : db_(db), nr_(nr), treatments_(std::move(treatments)) {}
  static Keeping BeginKeeping(db::Database& db, const std::string& file, const FilePreview* preview);
  void finishKeeping();
  db::Database& db_;
  int64_t nr_;
  std::string treatments_;  // the condition of the treatments kept
};

// With false, files are stored without what they keep and cannot be taken
// back: for the benchmark's measure of what the keeping costs
// (bench/tarifupdate_unkept.cpp). The program itself never calls it.
void KeepForTheWayBack(bool keep);

// A row of a practice table that changed since the file was stored, in
// German: "Behandlungen BehandlungNr 17 (geändert oder gelöscht)".
struct ChangedRow {
  std::string table;
  std::string text;
};

// The file stored last and not yet taken back; none when there is none.
std::optional<KeptFile> LastKeptFile(db::Database& db);

// The rows that changed since `file` was stored, at most `most`; none:
// the file can be taken back. Inside the caller's transaction, which it
// either rolls back or ends with TakeBack (an index it may add to
// TarifeAlt goes with either).
std::vector<ChangedRow> ChangedSince(db::Database& db, const KeptFile& file, size_t most);

// Puts every kept row of `file` back as it was before the file, drops its
// tables and marks it taken back, inside the caller's transaction.
// `putBack` hears of each table with the rows it got back.
void TakeBack(db::Database& db, const KeptFile& file,
              const std::function<void(const std::string& table, int64_t rows)>& putBack);

}  // namespace tu
