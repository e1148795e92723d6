#include "import/keeping.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <unordered_map>

#include "base/dates.h"
#include "base/text.h"
#include "import/amounts.h"
#include "os/env.h"
#include "os/global_subs.h"

namespace tu {

namespace {

// The treatments are kept with their service numbers when the file has at
// most this many services (the list fits its column); otherwise by period.
constexpr size_t kServicesListed = 50;

constexpr const char* kCreateFilesTable =
    "CREATE TABLE Tarifupdate (Nr INTEGER, Datei VARCHAR(255), Eingespielt VARCHAR(19), Rechner VARCHAR(64), "
    "Ab VARCHAR(10), Bis VARCHAR(10), Leistungen VARCHAR(255), Zurueckgenommen VARCHAR(19))";

// What of a practice table a file keeps.
enum class Kind {
  removed,  // rows the preparation removes: put back as they were
  changed,  // rows the file changes: kept before and after, replaced by the before copy
};

struct Part {
  const char* table;
  const char* suffix;  // of the tables "Tarifupdate<Nr><suffix>"
  Kind kind;
  const char* condition;  // the rows kept; empty: all; null: the treatments of the file
  const char* label;      // the rows as the log names them
};

// In the order of taking back: the treatments repriced before those the
// preparation removed, which are other rows.
const Part kParts[] = {
    {"Einstellungen", "Einstellungen", Kind::removed, "Einstellung LIKE 'Laufnummer'", "Einstellungen (Laufnummer)"},
    {"Kassen", "Kassen", Kind::changed, "", "Kassen"},
    {"Tarife", "Tarife", Kind::changed, "", "Tarife"},
    {"Behandlungen", "Behandlungen", Kind::changed, nullptr, "Behandlungen"},
    {"Behandlungen", "BehandlungenGeloescht", Kind::removed, "FlagGelöscht", "Behandlungen (als gelöscht markiert)"},
    {"Patienten", "Patienten", Kind::removed, "FlagGelöscht", "Patienten (als gelöscht markiert)"},
    {"Wartezimmer", "Wartezimmer", Kind::removed, "Gelöscht", "Wartezimmer (als gelöscht markiert)"},
};

constexpr const char* kTarifeAlt = "TarifeAlt";

std::string TableOf(int64_t nr, std::string_view suffix) {
  return std::string(kFilesTable) + std::to_string(nr) + std::string(suffix);
}
std::string AfterOf(int64_t nr, const Part& part) { return TableOf(nr, part.suffix) + "Neu"; }

std::string Bracketed(const std::string& name) { return "[" + name + "]"; }

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + Bracketed(column);
  return list;
}

bool Exists(db::Database& db, const std::string& table) { return !db.columnsOf(table).empty(); }

bool HasKasseNr(const std::vector<std::string>& columns) {
  return std::any_of(columns.begin(), columns.end(),
                     [](const std::string& column) { return EqualsNoCase(column, "KasseNr"); });
}

// The table's primary key when it is one column; empty otherwise.
std::string SingleKey(db::Database& db, const std::string& table) {
  const std::vector<std::string> key = db.primaryKeyOf(table);
  return key.size() == 1 ? key.front() : "";
}

std::string DateSerialOf(const Date& date) {
  return "DateSerial(" + std::to_string(date.year) + "," + std::to_string(date.month) + "," +
         std::to_string(date.day) + ")";
}

// The region of the treatments a file may reprice, from what Tarifupdate
// holds of it: from `ab`, before `bis` (empty: open), of `services` (empty:
// all); never the rows flagged deleted, which the preparation removes.
struct Treatments {
  std::string ab, bis, services;
};

std::string ConditionOf(const Treatments& treatments) {
  std::string condition = "NOT FlagGelöscht";
  if (!treatments.ab.empty()) condition += " AND " + DateSerialOf(ParseDateText(treatments.ab)) + "<=Datum";
  if (!treatments.bis.empty()) condition += " AND Datum<" + DateSerialOf(ParseDateText(treatments.bis));
  if (!treatments.services.empty()) {
    // Numbers only: the list is read back from the database.
    std::string list;
    for (size_t start = 0; start <= treatments.services.size();) {
      const size_t comma = std::min(treatments.services.find(',', start), treatments.services.size());
      int16_t number = 0;
      const char* first = treatments.services.data() + start;
      const char* last = treatments.services.data() + comma;
      const std::from_chars_result read = std::from_chars(first, last, number);
      if (read.ec != std::errc() || read.ptr != last) throw Error(kTypeMismatch).withContext(treatments.services);
      list += (list.empty() ? "" : ",") + std::to_string(number);
      start = comma + 1;
    }
    condition += " AND LeistungNr IN (" + list + ")";
  }
  return condition;
}

// The treatments of `preview`: its services inside its period, service 84's
// three months before it included. None where the file reprices nothing.
std::optional<Treatments> TreatmentsOf(const FilePreview* preview) {
  if (!preview) return Treatments{};
  if (!preview->dateSeen || preview->services.empty()) return std::nullopt;
  Treatments treatments;
  const Date from = preview->validFrom;
  treatments.ab = Date::Serial(from.year, from.month - 3, from.day).iso();
  if (preview->validEnd.year <= 9999) treatments.bis = preview->validEnd.iso();
  if (preview->services.size() <= kServicesListed) {
    for (int16_t service : preview->services)
      treatments.services += (treatments.services.empty() ? "" : ",") + std::to_string(service);
  }
  return treatments;
}

std::string ConditionOf(const Part& part, const std::string& treatments) {
  const std::string condition = part.condition ? part.condition : treatments;
  return condition.empty() ? "" : " WHERE " + condition;
}

std::string Now() {
  const LocalTime now = Env::Default().localNow();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}

std::string TextOf(const db::Value& value) {
  if (value.isText()) return value.text();
  if (value.isNull()) return "";
  return "";
}

// A field as the box names it.
std::string Shown(const db::Value& value) {
  if (value.isNull()) return "leer";
  if (value.isInteger()) return std::to_string(value.integer());
  if (value.isMoney()) return SqlAmount(value.money());
  if (value.isDate()) return value.date().iso();
  if (value.isBoolean()) return value.boolean() ? "ja" : "nein";
  if (value.isText()) return Visible(value.text());
  char text[32];
  const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value.real());
  return std::string(text, written.ptr);
}

// A column as the practice program spells it, where a server keeps its
// name in lower case.
std::string Spelled(const std::string& column) {
  for (const char* name : {"BehandlungNr", "KasseNr", "LeistungNr", "GiltAb", "Einstellung", "PatientNr"}) {
    if (EqualsNoCase(column, name)) return name;
  }
  return column;
}

// The row named by its key, or by its first three columns.
std::string RowName(const db::ResultSet& rows, const std::vector<std::string>& columns, const std::string& key) {
  std::string name;
  const std::vector<std::string> naming =
      key.empty() ? std::vector<std::string>(columns.begin(), columns.begin() + std::min<size_t>(3, columns.size()))
                  : std::vector<std::string>{key};
  for (const std::string& column : naming)
    name += (name.empty() ? " " : ", ") + Spelled(column) + " " + Shown(rows.field(column));
  return name;
}

Treatments TreatmentsOf(db::Database& db, int64_t nr) {
  std::unique_ptr<db::ResultSet> rows =
      db.openResultSet("SELECT * FROM Tarifupdate WHERE Nr=?", {db::Value::Integer(nr)});
  Treatments treatments;
  if (!rows->atEnd()) {
    treatments = Treatments{TextOf(rows->field("Ab")), TextOf(rows->field("Bis")), TextOf(rows->field("Leistungen"))};
  }
  rows->close();
  return treatments;
}

}  // namespace

std::string StoredWhen(const std::string& stored) {
  if (stored.size() < 16) return stored;
  return stored.substr(8, 2) + "." + stored.substr(5, 2) + "." + stored.substr(0, 4) + ", " + stored.substr(11, 5);
}

namespace {

// `error` of keeping a file's rows, with what it means for the file; its
// number and kind stay. A failure of the storage (I/O, a full disk, a lost
// connection) is reported as it is, as anywhere in the import.
Error KeepingError(const Error& error) {
  if (error.number() != kDatabaseFailed) return error;
  return Error(error.number(), "Die Sicherung für die Rücknahme (Tabelle Tarifupdate) kann nicht angelegt werden, "
                               "ohne sie wird die Datei nicht eingespielt: " +
                                   error.description())
      .withKind(error.kind(), error.object(), error.objectTable());
}

}  // namespace

namespace {
bool keepForTheWayBack = true;
}  // namespace

void KeepForTheWayBack(bool keep) { keepForTheWayBack = keep; }

Keeping Keeping::Begin(db::Database& db, const std::string& file, const FilePreview* preview) {
  if (!keepForTheWayBack) return Keeping(db, 0, "");
  try {
    return BeginKeeping(db, file, preview);
  } catch (const Error& error) {
    throw KeepingError(error);
  }
}

Keeping Keeping::BeginKeeping(db::Database& db, const std::string& file, const FilePreview* preview) {
  if (!Exists(db, kFilesTable)) db.execute(kCreateFilesTable, db::kFailOnError);
  const std::optional<Treatments> treatments = TreatmentsOf(preview);

  std::unique_ptr<db::ResultSet> files = db.openResultSet("SELECT * FROM Tarifupdate");
  int64_t nr = 1;
  for (; !files->atEnd(); files->moveNext()) {
    const db::Value stored = files->field("Nr");
    if (stored.isInteger() && stored.integer() >= nr) nr = stored.integer() + 1;
  }
  files->addNew();
  files->setField("Nr", db::Value::Integer(nr));
  files->setField("Datei", db::Value::Text(file));
  files->setField("Eingespielt", db::Value::Text(Now()));
  files->setField("Rechner", db::Value::Text(computername()));
  if (treatments) {
    files->setField("Ab", db::Value::Text(treatments->ab));
    files->setField("Bis", db::Value::Text(treatments->bis));
    files->setField("Leistungen", db::Value::Text(treatments->services));
  }
  files->update();
  files->close();

  const std::string treatmentCondition = treatments ? ConditionOf(*treatments) : "";
  if (Exists(db, kTarifeAlt)) {
    db.execute("SELECT * INTO " + TableOf(nr, kTarifeAlt) + " FROM " + kTarifeAlt, db::kFailOnError);
  }
  for (const Part& part : kParts) {
    if (!Exists(db, part.table)) continue;
    if (!part.condition && !treatments) continue;  // the file reprices no treatment
    const std::string sql =
        "SELECT * INTO " + TableOf(nr, part.suffix) + " FROM " + part.table + ConditionOf(part, treatmentCondition);
    if (part.kind == Kind::changed && part.condition) {
      db.execute(sql, db::kFailOnError);
    } else {
      // Where the condition's column is missing, the preparation's step or
      // the repricing fails alike and changes none of these rows.
      db::SkipFailure(db, [&] { db.execute(sql, db::kFailOnError); });
    }
  }
  return Keeping(db, nr, treatmentCondition);
}

void Keeping::finish() {
  if (nr_ == 0) return;  // nothing kept
  db_.flush();  // the file's own failures first, as they are
  try {
    finishKeeping();
  } catch (const Error& error) {
    throw KeepingError(error);
  }
}

void Keeping::finishKeeping() {
  for (const Part& part : kParts) {
    if (part.kind != Kind::changed) continue;
    const std::string before = TableOf(nr_, part.suffix);
    if (!Exists(db_, before)) continue;
    const std::string key = SingleKey(db_, part.table);
    const std::string rows = key.empty() ? ConditionOf(part, treatments_)
                                         : " WHERE " + Bracketed(key) + " IN (SELECT " + Bracketed(key) + " FROM " +
                                               before + ")";
    db_.execute("SELECT * INTO " + AfterOf(nr_, part) + " FROM " + part.table + rows, db::kFailOnError);
  }
}

std::optional<KeptFile> LastKeptFile(db::Database& db) {
  if (!Exists(db, kFilesTable)) return std::nullopt;
  std::optional<KeptFile> last;
  std::unique_ptr<db::ResultSet> files = db.openResultSet("SELECT * FROM Tarifupdate");
  for (; !files->atEnd(); files->moveNext()) {
    const db::Value nr = files->field("Nr");
    if (!nr.isInteger() || !files->field("Zurueckgenommen").isNull()) continue;
    if (last && last->nr > nr.integer()) continue;
    last = KeptFile{nr.integer(), TextOf(files->field("Datei")), TextOf(files->field("Eingespielt")),
                    TextOf(files->field("Rechner"))};
  }
  files->close();
  return last;
}

namespace {

// "<table>.[c] = <kept>.[c]", null equal to null, for every one of
// `columns`: the same row in both.
std::string SameRow(const std::string& table, const std::string& kept, const std::vector<std::string>& columns) {
  std::string same;
  for (const std::string& column : columns) {
    const std::string now = table + "." + Bracketed(column), left = kept + "." + Bracketed(column);
    same += std::string(same.empty() ? "" : " AND ") + "(" + now + " = " + left + " OR (ISNULL(" + now +
            ") AND ISNULL(" + left + ")))";
  }
  return same;
}

// A field as the comparison of rows sees it: its kind and its value.
std::string Canonical(const db::Value& value) {
  if (value.isNull()) return "N";
  if (value.isInteger()) return "I" + std::to_string(value.integer());
  if (value.isMoney()) return "M" + std::to_string(value.money().units);
  if (value.isDate()) return "D" + value.date().stored();
  if (value.isBoolean()) return value.boolean() ? "B1" : "B0";
  if (value.isText()) return "T" + value.text();
  return "R" + Shown(value);
}

std::string RowKey(const db::ResultSet& rows, const std::vector<std::string>& columns) {
  std::string key;
  for (const std::string& column : columns) key += Canonical(rows.field(column)) + '\x1f';
  return key;
}

// An index on KasseNr for `table` where it has none, inside the undo's
// transaction: each Kasse's rows found at once. Where it cannot be made,
// the rows are found without it.
void IndexByKasse(db::Database& db, const std::string& table) {
  if (db.hasIndexOn(table, {"KasseNr"})) return;
  db::SkipFailure(db, [&] { db.execute("CREATE INDEX KasseNr ON " + table + "(KasseNr)", db::kFailOnError); });
}

// The parts in which a table without a key is compared, so that one part's
// rows at a time are held: one a Kasse of Kassen, and one for the rest,
// where the table has KasseNr; else the whole table.
std::vector<std::string> ChunksOf(db::Database& db, const std::vector<std::string>& columns) {
  if (!HasKasseNr(columns) || !Exists(db, "Kassen")) return {""};
  std::vector<std::string> chunks;
  std::unique_ptr<db::ResultSet> kassen = db.openResultSet("SELECT * FROM Kassen");
  for (; !kassen->atEnd(); kassen->moveNext()) {
    const db::Value nr = kassen->field("KasseNr");
    if (nr.isInteger()) chunks.push_back("[KasseNr]=" + std::to_string(nr.integer()));
  }
  kassen->close();
  chunks.push_back("(NOT [KasseNr] IN (SELECT [KasseNr] FROM Kassen) OR ISNULL([KasseNr]))");
  return chunks;
}

// The rows of `table` in `where` (" WHERE ..." or empty) that differ from
// those of table `kept`, compared by every one of `columns` as a multiset,
// alike rows as often as they occur: named by their first columns, "neu
// oder geändert" for a row now that was not left, "geändert oder gelöscht"
// for one left that is not there now. At most `most` in `changed`.
void CompareWhole(db::Database& db, const std::string& table, const std::string& where, const std::string& kept,
                  const std::vector<std::string>& columns, size_t most, std::vector<ChangedRow>& changed) {
  const std::vector<std::string> chunks = ChunksOf(db, columns);
  if (chunks.size() > 1) IndexByKasse(db, kept);  // dropped with the kept table, or rolled back
  for (const std::string& chunk : chunks) {
    if (changed.size() >= most) return;
    const std::string nowSql = "SELECT * FROM " + table + where +
                               (chunk.empty() ? "" : (where.empty() ? " WHERE " : " AND ") + chunk);
    const std::string keptSql = "SELECT * FROM " + kept + (chunk.empty() ? "" : " WHERE " + chunk);
    std::unordered_map<std::string, int64_t> left;  // the rows as the file left them, by their fields
    std::unique_ptr<db::ResultSet> rows = db.openResultSet(keptSql);
    for (; !rows->atEnd(); rows->moveNext()) ++left[RowKey(*rows, columns)];
    rows->close();
    for (rows = db.openResultSet(nowSql); !rows->atEnd(); rows->moveNext()) {
      auto found = left.find(RowKey(*rows, columns));
      if (found != left.end() && found->second > 0) {
        --found->second;
      } else if (changed.size() < most) {
        changed.push_back(ChangedRow{table, table + RowName(*rows, columns, "") + " (neu oder geändert)"});
      }
    }
    rows->close();
    if (std::all_of(left.begin(), left.end(), [](const auto& row) { return row.second == 0; })) continue;
    for (rows = db.openResultSet(keptSql); !rows->atEnd() && changed.size() < most; rows->moveNext()) {
      auto found = left.find(RowKey(*rows, columns));
      if (found->second > 0) {
        --found->second;
        changed.push_back(ChangedRow{table, table + RowName(*rows, columns, "") + " (geändert oder gelöscht)"});
      }
    }
    rows->close();
  }
}

// The rows of `table` kept in `kept` as the file left them, told apart by
// the one-column primary key `key`, that no longer stand in `table` with
// every one of `columns` as they were: found by the database, so that only
// those rows are read. At most `most` in `changed`.
void CompareByKey(db::Database& db, const std::string& table, const std::string& kept,
                  const std::vector<std::string>& columns, const std::string& key, size_t most,
                  std::vector<ChangedRow>& changed) {
  const std::string same =
      table + "." + Bracketed(key) + " = " + kept + "." + Bracketed(key) + " AND " + SameRow(table, kept, columns);
  std::unique_ptr<db::ResultSet> rows =
      db.openResultSet("SELECT * FROM " + kept + " WHERE NOT EXISTS (SELECT * FROM " + table + " WHERE " + same + ")");
  for (; !rows->atEnd() && changed.size() < most; rows->moveNext()) {
    std::unique_ptr<db::ResultSet> now =
        db.openResultSet("SELECT * FROM " + table + " WHERE " + Bracketed(key) + "=?", {rows->field(key)});
    const char* how = now->atEnd() ? "geändert oder gelöscht" : "geändert";
    now->close();
    changed.push_back(ChangedRow{table, table + RowName(*rows, columns, key) + " (" + how + ")"});
  }
  rows->close();
}

}  // namespace

std::vector<ChangedRow> ChangedSince(db::Database& db, const KeptFile& file, size_t most) {
  std::vector<ChangedRow> changed;
  // Every stored file keeps Tarife; without it what the file kept is gone,
  // and nothing can be put back.
  const std::string tarifeBefore = TableOf(file.nr, "Tarife");
  const std::vector<std::string> tarifeColumns = db.columnsOf(tarifeBefore);
  if (tarifeColumns.empty()) {
    changed.push_back(
        ChangedRow{kFilesTable, tarifeBefore + " (fehlt: was die Datei gesichert hat, ist nicht mehr da)"});
    return changed;
  }
  // The preparation of every later file replaces TarifeAlt with a copy of
  // Tarife: where it no longer holds Tarife as it was before this file,
  // another file was stored after it.
  {
    // The undo drops TarifeAlt or rolls back: the index goes with it.
    if (Exists(db, kTarifeAlt)) IndexByKasse(db, kTarifeAlt);
    std::vector<ChangedRow> alt;
    if (Exists(db, kTarifeAlt) &&
        db::SkipFailure(db, [&] { CompareWhole(db, kTarifeAlt, "", tarifeBefore, tarifeColumns, 1, alt); })) {
      alt.push_back({});  // other columns than Tarife had
    }
    if (!alt.empty() || !Exists(db, kTarifeAlt)) {
      changed.push_back(ChangedRow{
          kTarifeAlt, std::string(kTarifeAlt) + " (seitdem ersetzt: nach dieser Datei wurde eine andere eingespielt)"});
    }
  }
  const Treatments treatments = TreatmentsOf(db, file.nr);
  for (const Part& part : kParts) {
    if (part.kind != Kind::changed || changed.size() >= most) continue;
    const std::string after = AfterOf(file.nr, part);
    const std::vector<std::string> columns = db.columnsOf(after);
    if (columns.empty()) continue;
    const std::string key = SingleKey(db, part.table);
    if (!key.empty()) {
      CompareByKey(db, part.table, after, columns, key, most, changed);
    } else {
      CompareWhole(db, part.table, ConditionOf(part, part.condition ? "" : ConditionOf(treatments)), after, columns,
                   most, changed);
    }
  }
  return changed;
}

void TakeBack(db::Database& db, const KeptFile& file,
              const std::function<void(const std::string& table, int64_t rows)>& putBack) {
  const Treatments treatments = TreatmentsOf(db, file.nr);
  for (const Part& part : kParts) {
    const std::string before = TableOf(file.nr, part.suffix);
    const std::vector<std::string> columns = db.columnsOf(before);
    if (columns.empty()) continue;
    if (part.kind == Kind::changed) {
      const std::string after = AfterOf(file.nr, part);
      const std::string key = SingleKey(db, part.table);
      const std::string where =
          key.empty() ? ConditionOf(part, part.condition ? "" : ConditionOf(treatments))
                      : " WHERE " + Bracketed(key) + " IN (SELECT " + Bracketed(key) + " FROM " + after + ")";
      db.execute("DELETE FROM " + std::string(part.table) + where, db::kFailOnError);
    }
    const std::string list = ColumnList(columns);
    putBack(part.label, db.execute("INSERT INTO " + std::string(part.table) + " (" + list + ") SELECT " + list +
                                       " FROM " + before,
                                   db::kFailOnError));
  }
  // TarifeAlt as it was, its columns included; none where there was none.
  db::SkipFailure(db, [&] { db.execute(std::string("DROP TABLE ") + kTarifeAlt, db::kFailOnError); });
  const std::string keptAlt = TableOf(file.nr, kTarifeAlt);
  if (Exists(db, keptAlt)) {
    putBack(kTarifeAlt, db.execute("SELECT * INTO " + std::string(kTarifeAlt) + " FROM " + keptAlt, db::kFailOnError));
  }

  std::vector<std::string> tables = {keptAlt};
  for (const Part& part : kParts) {
    tables.push_back(TableOf(file.nr, part.suffix));
    if (part.kind == Kind::changed) tables.push_back(AfterOf(file.nr, part));
  }
  for (const std::string& table : tables) {
    if (Exists(db, table)) db.execute("DROP TABLE " + table, db::kFailOnError);
  }
  std::unique_ptr<db::ResultSet> files =
      db.openResultSet("SELECT * FROM Tarifupdate WHERE Nr=?", {db::Value::Integer(file.nr)});
  if (!files->atEnd()) {
    files->edit();
    files->setField("Zurueckgenommen", db::Value::Text(Now()));
    files->update();
  }
  files->close();
}

}  // namespace tu
