// limit: the changes of an import written as a handful of set-based
// statements on SQLite, the floor against which the benchmark holds the
// program.
//
//   limit --db FILE --tariff FILE [--csv FILE]
//
// Reads the tariff file (its DATUM line, GESAMT and MISCH headers and
// service lines, as the benchmark's generator writes them) and the Kassen of
// each column group into a table of the file's prices, one row per Kasse
// and service with the last price the file gives it, and then, in one
// transaction: the housekeeping of the import, one conversion of the
// schilling surcharges, one history update and one insert over the prices,
// one repricing UPDATE ... FROM and the Selected marks. The benchmark checks
// that the rows equal the program's. Prints "limit: seconds=S" (opening,
// reading the file, every statement and the commit).
//
// With --csv the prices go to FILE instead, for the same statements on a
// server (bench/run-benchmark.sh): kassenr, leistungnr, seq, the full price
// and its double, the Kasse's part and its double, the private part, the
// MISCH flag; and stdout says the period, the start for service 84, whether
// today lies inside the period and the Kassen to mark Selected. The
// database is only read then.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/text.h"
#include "db/sqlite/functions.h"
#include "db/sqlite/values.h"
#include "import/amounts.h"
#include "os/env.h"
#include "os/text_file.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "limit: " << what << "\n";
  std::exit(1);
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    Fail(sql + ": " + sqlite3_errmsg(db));
  return statement;
}

// Runs `sql`; with LIMIT_TIMES set, its time goes to stderr.
void Exec(sqlite3* db, const std::string& sql) {
  const auto started = std::chrono::steady_clock::now();
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
    Fail(sql + ": " + (message ? message : "?"));
  if (std::getenv("LIMIT_TIMES")) {
    std::cerr << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s  "
              << sql.substr(0, 60) << "\n";
  }
}

// True when `table` has an index whose first column is KasseNr.
bool HasSelectionIndex(sqlite3* db, const std::string& table) {
  sqlite3_stmt* statement = Prepare(db,
                                    "SELECT count(*) FROM pragma_index_list('" + table +
                                        "') AS l JOIN pragma_index_info(l.name) AS i"
                                        " WHERE i.seqno = 0 AND i.name = 'KasseNr' COLLATE NOCASE");
  sqlite3_step(statement);
  const bool has = sqlite3_column_int(statement, 0) > 0;
  sqlite3_finalize(statement);
  return has;
}


void StepToEnd(sqlite3* db, sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(sqlite3_errmsg(db));
  sqlite3_reset(statement);
}

// An amount as the repricing statement writes it, read as SQLite reads the
// literal: a whole amount an integer, any other the real of its text.
void BindLiteral(sqlite3_stmt* statement, int index, tu::Money amount) {
  const std::string text = tu::SqlAmount(amount);
  if (text.find('.') == std::string::npos) {
    sqlite3_bind_int64(statement, index, std::strtoll(text.c_str(), nullptr, 10));
  } else {
    sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT);
  }
}

struct Price {
  int64_t seq = 0;  // the first time the file names the Kasse and service
  int kasseNr = 0, leistungNr = 0;
  tu::Money full, kassePart, privatePart;
  bool misch = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dbPath, tariffPath, csvPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--db") dbPath = argv[i + 1];
    else if (arg == "--tariff") tariffPath = argv[i + 1];
    else if (arg == "--csv") csvPath = argv[i + 1];
    else Fail("unknown option " + arg);
  }
  if (dbPath.empty() || tariffPath.empty()) Fail("usage: limit --db FILE --tariff FILE");

  const auto started = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail("cannot open " + dbPath);
  try {
    tu::db::sqlite::RegisterJetFunctions(db);
  } catch (const tu::Error& error) {
    Fail(error.description());
  }
  Exec(db, "BEGIN");

  // The Kassen by abbreviation in upper case, in the lookup's order.
  std::map<std::string, std::vector<int>> kassen;
  {
    sqlite3_stmt* statement = Prepare(db, "SELECT KasseNr, Kuerzel FROM Kassen ORDER BY KasseNr");
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* kuerzel = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      kassen[tu::UpperCase(kuerzel ? kuerzel : "")].push_back(sqlite3_column_int(statement, 0));
    }
    sqlite3_finalize(statement);
  }

  // The file's prices: one per Kasse and service, the last one given.
  std::map<std::pair<int, int>, Price> prices;
  std::set<int> selected;
  tu::Date from{1990, 1, 1}, end{1989, 12, 31};
  int64_t seq = 0;
  try {
    tu::TextFile file = tu::TextFile::Open(tariffPath, tariffPath);
    bool gesamt = true;
    std::vector<std::string> groups;
    while (!file.atEnd()) {
      const std::string line = std::string(tu::TrimBlanks(file.readLine()));
      std::vector<std::string> fields;
      for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      const std::string tag = tu::UpperCase(fields[0]);
      if (tag == "DATUM") {
        from = tu::ParseDateText(fields.at(1));
        end = tu::ParseDateText(fields.at(2)).addDays(1);
      } else if (tag == "GESAMT" || tag == "MISCH") {
        gesamt = tag == "GESAMT";
        groups.clear();
        for (size_t k = 1; k < fields.size(); k += gesamt ? 1 : 2) groups.push_back(tu::UpperCase(fields[k]));
      } else if (!tag.empty() && tag[0] >= '1' && tag[0] <= '9') {
        const int leistungNr = std::atoi(tag.c_str());
        size_t column = 1;
        for (const std::string& group : groups) {
          Price price;
          price.leistungNr = leistungNr;
          price.misch = !gesamt;
          price.full = tu::EuroAmount(fields.at(column++));
          if (!gesamt) price.privatePart = tu::EuroAmount(fields.at(column++));
          price.kassePart = gesamt ? price.full : price.full - price.privatePart;
          bool first = true;
          for (size_t start = 0;;) {
            const size_t comma = group.find(',', start);
            for (int kasseNr : kassen[group.substr(start, comma - start)]) {
              if (kasseNr < 0) continue;
              if (first) selected.insert(kasseNr);
              first = false;
              price.kasseNr = kasseNr;
              auto [it, added] = prices.try_emplace({kasseNr, leistungNr}, price);
              if (added) {
                it->second.seq = ++seq;
              } else {
                const int64_t firstSeq = it->second.seq;
                it->second = price;
                it->second.seq = firstSeq;
              }
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
          }
        }
      }
    }
  } catch (const tu::Error& error) {
    Fail(tariffPath + ": " + error.description());
  }

  if (!csvPath.empty()) {
    std::string csv;
    for (const auto& [key, price] : prices) {
      csv += std::to_string(price.kasseNr) + "," + std::to_string(price.leistungNr) + "," + std::to_string(price.seq) +
             "," + tu::SqlAmount(price.full) + "," + tu::SqlAmount(2 * price.full) + "," +
             tu::SqlAmount(price.kassePart) + "," + tu::SqlAmount(2 * price.kassePart) + "," +
             tu::SqlAmount(price.misch ? price.privatePart : tu::Money{}) + "," + (price.misch ? "1" : "0") + "\n";
    }
    if (!tu::Env::Default().writeFile(csvPath, csv).empty()) Fail("cannot write " + csvPath);
    std::string marks;
    for (int kasseNr : selected) marks += (marks.empty() ? "" : ",") + std::to_string(kasseNr);
    const tu::Date from84 = tu::Date::Serial(from.year, from.month - 3, from.day);
    std::cout << "from=" << from.stored() << " end=" << end.stored() << " from84=" << from84.stored()
              << " history=" << (from <= tu::Today() && tu::Today() < end ? "yes" : "no") << " selected=" << marks
              << "\n";
    Exec(db, "ROLLBACK");
    sqlite3_close(db);
    return 0;
  }

  // The import's housekeeping.
  Exec(db, "DELETE FROM Einstellungen WHERE Einstellung = 'Laufnummer' COLLATE NOCASE");
  {
    std::string create = "DROP TABLE IF EXISTS TarifeAlt; CREATE TABLE TarifeAlt (";
    sqlite3_stmt* statement = Prepare(db, "SELECT name, type FROM pragma_table_info('Tarife') ORDER BY cid");
    bool comma = false;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      create += std::string(comma ? ", " : "") + "\"" + reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) +
                "\" " + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      comma = true;
    }
    sqlite3_finalize(statement);
    Exec(db, create + "); INSERT INTO TarifeAlt SELECT * FROM Tarife");
  }
  Exec(db,
       "UPDATE Kassen SET Selected = 0; DELETE FROM Behandlungen WHERE FlagGelöscht;"
       " DELETE FROM Patienten WHERE FlagGelöscht; DELETE FROM Wartezimmer WHERE Gelöscht");
  // The indexes on LeistungNr that the housekeeping creates where they are
  // missing, under the names the program gives them; they stay.
  Exec(db, "CREATE INDEX IF NOT EXISTS \"Behandlungen.LeistungNr\" ON Behandlungen (LeistungNr);"
           " CREATE INDEX IF NOT EXISTS \"Leistungen.LeistungNr\" ON Leistungen (LeistungNr)");
  // The indexes the import creates for its selections where they are missing.
  std::vector<std::string> indexed;
  for (const std::string table : {"Tarife", "Behandlungen"}) {
    if (HasSelectionIndex(db, table)) continue;
    Exec(db, "CREATE INDEX limit_" + table + " ON " + table + " (KasseNr, LeistungNr)");
    indexed.push_back(table);
  }

  // The table of the prices.
  Exec(db,
       "CREATE TEMP TABLE prices (kasseNr INTEGER, leistungNr INTEGER, seq INTEGER, full, full2, kasse, kasse2,"
       " kasseStored, privatStored, misch INTEGER, PRIMARY KEY (kasseNr, leistungNr))");
  {
    sqlite3_stmt* insert = Prepare(
        db,
        "INSERT INTO prices VALUES (?1, ?2, ?3,"
        " iif(typeof(?4) = 'text', CAST(?4 AS REAL), ?4), iif(typeof(?5) = 'text', CAST(?5 AS REAL), ?5),"
        " iif(typeof(?6) = 'text', CAST(?6 AS REAL), ?6), iif(typeof(?7) = 'text', CAST(?7 AS REAL), ?7),"
        " ?8, ?9, ?10)");
    for (const auto& [key, price] : prices) {
      sqlite3_bind_int(insert, 1, price.kasseNr);
      sqlite3_bind_int(insert, 2, price.leistungNr);
      sqlite3_bind_int64(insert, 3, price.seq);
      BindLiteral(insert, 4, price.full);
      BindLiteral(insert, 5, 2 * price.full);
      BindLiteral(insert, 6, price.kassePart);
      BindLiteral(insert, 7, 2 * price.kassePart);
      tu::db::sqlite::Bind(insert, 8, tu::db::sqlite::CurrencyStored(price.kassePart.units));
      tu::db::sqlite::Bind(insert, 9, tu::db::sqlite::CurrencyStored(price.misch ? price.privatePart.units : 0));
      sqlite3_bind_int(insert, 10, price.misch ? 1 : 0);
      StepToEnd(db, insert);
    }
    sqlite3_finalize(insert);
  }

  const std::string fromText = from.stored();
  // One conversion of the schilling surcharges.
  Exec(db,
       "UPDATE Tarife SET AufschlagPreis = jet_currency(AufschlagPreis / 13.7603), Währung = 'EUR'"
       " WHERE EXISTS (SELECT 1 FROM prices AS p WHERE p.kasseNr = Tarife.KasseNr AND p.leistungNr = Tarife.LeistungNr)"
       "   AND (Währung COLLATE jet_nocase = 'ATS' OR Währung IS NULL OR Währung COLLATE jet_nocase = '')");
  // The history, when today lies inside the period: the rows dated at its
  // start updated, the others added with the surcharge of the latest row
  // before it.
  if (from <= tu::Today() && tu::Today() < end) {
    Exec(db,
         "UPDATE Tarife SET KassePreis = p.kasseStored, PrivatPreis = p.privatStored, MischLeistung = p.misch,"
         " Währung = 'EUR' FROM prices AS p"
         " WHERE Tarife.KasseNr = p.kasseNr AND Tarife.LeistungNr = p.leistungNr AND Tarife.GiltAb = '" + fromText + "'");
    Exec(db,
         "INSERT INTO Tarife (KasseNr, LeistungNr, GiltAb, AufschlagPreis, KassePreis, PrivatPreis, MischLeistung,"
         " Währung) SELECT p.kasseNr, p.leistungNr, '" + fromText + "',"
         " coalesce(jet_currency((SELECT t.AufschlagPreis FROM Tarife AS t WHERE t.KasseNr = p.kasseNr"
         "   AND t.LeistungNr = p.leistungNr AND t.GiltAb < '" + fromText + "'"
         "   ORDER BY t.GiltAb DESC, t.rowid DESC LIMIT 1)), 0),"
         " p.kasseStored, p.privatStored, p.misch, 'EUR' FROM prices AS p"
         " WHERE NOT EXISTS (SELECT 1 FROM Tarife AS t WHERE t.KasseNr = p.kasseNr AND t.LeistungNr = p.leistungNr"
         "   AND t.GiltAb = '" + fromText + "') ORDER BY p.seq");
  }
  // One repricing.
  const std::string endText = "jet_dateserial(" + std::to_string(end.year) + "," + std::to_string(end.month) + "," +
                              std::to_string(end.day) + ")";
  Exec(db,
       "UPDATE Behandlungen NOT INDEXED"
       " SET GesamtPreis = jet_currency(PrivatAufschlag + iif(DoppelterTarif, p.full2, p.full)),"
       " KassenPreis = jet_currency(iif(DoppelterTarif, p.kasse2, p.kasse)), Währung = 'EUR' FROM prices AS p"
       " WHERE Behandlungen.KasseNr = p.kasseNr AND Behandlungen.LeistungNr = p.leistungNr"
       "   AND LeistungsArt IN (0, 2) AND AbzurechnenKasse AND NOT AbgerechnetKasse AND NOT FlagGelöscht"
       "   AND ((Behandlungen.LeistungNr < 100 AND Behandlungen.LeistungNr <> 84"
       "         AND jet_dateserial(" + std::to_string(from.year) + "," + std::to_string(from.month) + "," +
           std::to_string(from.day) + ") <= Datum AND Datum < " + endText + ")"
       "     OR (Behandlungen.LeistungNr = 84"
       "         AND jet_dateserial(" + std::to_string(from.year) + "," + std::to_string(from.month - 3) + "," +
           std::to_string(from.day) + ") <= Datum AND Datum < " + endText + "))");
  // The Selected marks: the first Kasse of each group.
  std::string marks;
  for (int kasseNr : selected) marks += (marks.empty() ? "" : ",") + std::to_string(kasseNr);
  if (!marks.empty()) Exec(db, "UPDATE Kassen SET Selected = 1 WHERE KasseNr IN (" + marks + ")");
  for (const std::string& table : indexed) Exec(db, "DROP INDEX limit_" + table);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "limit: prices=" << prices.size() << " seconds=" << seconds << "\n";
  return 0;
}
