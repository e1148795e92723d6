// The whole tariff file reader on any file, on a practice database with a
// few Kassen, tariffs and treatments: each input is read inside a
// transaction that is rolled back, so every input meets the same database.
// A conversion or database error is an answer; a crash, a hang or another
// exception is a finding. The change report gathers everything on the way
// and is written in both formats, so its hooks and writers meet every input
// too. What the question shows beforehand must be what the import then
// finds, whenever the import reads the file to its end.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "import/change_report.h"
#include "import/import_tariffs.h"
#include "import/reader.h"
#include "import/report_writer.h"
#include "os/text_file.h"
#include "ui/ui.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class SilentUi : public tu::UserInterface {
 public:
  void logstr(const std::string&) override {}
  void setStatus(const std::string&) override {}
  void pumpEvents() override {}
  tu::Answer messageBox(const std::string&, tu::Icon, tu::Buttons buttons, const std::string&,
                        tu::DefaultButton) override {
    return buttons == tu::Buttons::yesNo ? tu::Answer::yes : tu::Answer::ok;
  }
  void setPointer(tu::Pointer) override {}
};

const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB'), (3, 'CC'), (4, 'DD'), (5, 'EE'), (-2, 'NEG');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR'), (2, 7, '2005-01-01', 10, 0, 20, 0, 'ATS'),"
    " (3, 84, '2010-01-01', 10, 0, NULL, 0, NULL), (1, 7, NULL, 1, 0, 0, 0, 'EUR');"
    "INSERT INTO Behandlungen (KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis, DoppelterTarif) VALUES"
    " (1, 7, '2020-05-05', 1, 1, 0), (2, 7, '2021-01-01', 1, 1, 1), (3, 84, '2009-11-01', 1, 1, 0);";

std::unique_ptr<tu::db::Database> database;

void CreateDatabase(const std::string& path) {
  std::ifstream in(TARIFUPDATE_SCHEMA);
  std::stringstream schema;
  schema << in.rdbuf();
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK);
  Check(sqlite3_exec(db, (schema.str() + kRows).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
  sqlite3_close(db);
}

char directory[] = "/tmp/tarifupdate-fuzz-XXXXXX";

std::string DatabasePath() { return std::string(directory) + "/Quintaro.mdb"; }

void RemoveDatabase() {
  database.reset();
  unlink(DatabasePath().c_str());
  unlink((DatabasePath() + "-journal").c_str());
  rmdir(directory);
}

}  // namespace

// The database lives in a directory of its own (its journal goes beside
// it) and goes when the fuzzer ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Check(mkdtemp(directory) != nullptr);
  CreateDatabase(DatabasePath());
  database = tu::db::Database::Open(DatabasePath());
  std::atexit(RemoveDatabase);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilentUi ui;
  tu::ReaderState state;
  tu::TextFile file = tu::TextFile::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "tarif.txt");
  // The Kassen as the question reads them from the database: NEG has a
  // negative KasseNr, which the import passes over, as no Kasse.
  const tu::FilePreview preview =
      tu::PreviewTariffFile(file, state, tu::KnownKassen{{"AA", "BB", "CC", "DD", "EE"}, {{"NEG", -2, "NEG"}}});
  Check(file.lineNumber() == 0);
  tu::ChangeReport report(true, true, &ui);
  tu::FileReport& fileReport = report.startFile("W:\\Quintaro\\Quintaro.mdb", "tarif.txt");
  database->beginTrans();
  try {
    tu::PrepareDatabase(*database, fileReport);
    tu::ReadTariffFile(*database, file, state, ui, fileReport);
    fileReport.fileRead(state.dateSeen, !state.kassenHeader.empty());
    fileReport.rolledBack();
    Check(preview.lines == file.lineNumber());
    const std::vector<tu::Warning>& found = fileReport.warnings();
    Check(preview.warnings.size() == found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      Check(preview.warnings[i].line == found[i].line);
      Check(preview.warnings[i].text == found[i].text);
    }
  } catch (const tu::Error& error) {
    // Conversion and database errors end an import; the rollback below is
    // what the program does then.
    fileReport.failed(error, file.lineNumber());
    report.runFailed(error);
  }
  database->rollback();
  Check(!database->inTransaction());
  std::ostringstream html, json;
  tu::WriteHtmlReport(report, html);
  tu::WriteJsonReport(report, json);
  Check(!html.str().empty() && json.str().front() == '{');
  return 0;
}
