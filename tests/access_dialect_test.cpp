// The Access dialect at the seam: a recording driver that says it is
// Access (tests/recording_driver) receives every statement of an import as
// the import wrote it, in Jet SQL, with its parameters; the engine adds only
// the row writes of result sets. An Access file opens through the Access
// driver with its path braced and exclusively.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/import_tariffs.h"
#include "import/reader.h"
#include "import/selection_indexes.h"
#include "os/env.h"
#include "os/text_file.h"
#include "tests/database_wrapper.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

#if TARIFUPDATE_HAVE_ODBC

namespace tu {
namespace {

// What the driver answers with: the practice tables, Kassen with a key and
// two rows, Tarife without a key.
const std::string kSchema =
    "table|Einstellungen|Einstellung|VARCHAR\ntable|Einstellungen|Wert|VARCHAR\n"
    "table|Kassen|KasseNr|SMALLINT\ntable|Kassen|Kuerzel|VARCHAR\ntable|Kassen|Name|VARCHAR\n"
    "table|Kassen|Selected|BIT\nkey|Kassen|KasseNr\nrow|Kassen|1|AA|Kasse A|0\nrow|Kassen|2|BB|Kasse B|0\n"
    "table|Leistungen|LeistungNr|SMALLINT\ntable|Leistungen|Bezeichnung|VARCHAR\n"
    "table|Tarife|KasseNr|SMALLINT\ntable|Tarife|LeistungNr|SMALLINT\ntable|Tarife|GiltAb|DATETIME\ntable|Tarife|KassePreis|CURRENCY\n"
    "table|Tarife|PrivatPreis|CURRENCY\ntable|Tarife|AufschlagPreis|CURRENCY\ntable|Tarife|MischLeistung|SMALLINT\n"
    "table|Tarife|Währung|VARCHAR\n"
    "table|Patienten|PatientNr|INTEGER\ntable|Patienten|KasseNr|SMALLINT\ntable|Patienten|FlagGelöscht|BIT\n"
    "table|Wartezimmer|PatientNr|INTEGER\ntable|Wartezimmer|Gelöscht|BIT\n"
    "table|Behandlungen|BehandlungNr|INTEGER\ntable|Behandlungen|KasseNr|SMALLINT\n"
    "table|Behandlungen|LeistungNr|SMALLINT\ntable|Behandlungen|LeistungsArt|SMALLINT\n"
    "table|Behandlungen|Datum|DATETIME\ntable|Behandlungen|GesamtPreis|CURRENCY\n"
    "table|Behandlungen|KassenPreis|CURRENCY\ntable|Behandlungen|PrivatAufschlag|CURRENCY\n"
    "table|Behandlungen|DoppelterTarif|BIT\ntable|Behandlungen|AbzurechnenKasse|BIT\n"
    "table|Behandlungen|AbgerechnetKasse|BIT\ntable|Behandlungen|FlagGelöscht|BIT\n"
    "table|Behandlungen|Währung|VARCHAR\n";

// A statement as the import handed it to the database, or a row write of
// one of its result sets (`table` set).
struct Handed {
  std::string sql;
  std::vector<std::string> params;
  std::string table;
};

std::string TextOf(const db::Value& value) {
  if (value.isText()) return value.text();
  if (value.isInteger()) return std::to_string(value.integer());
  return "?";
}

class RecordingRows : public db::ResultSet {
 public:
  RecordingRows(std::unique_ptr<db::ResultSet> rows, std::string table, std::vector<Handed>& handed)
      : rows_(std::move(rows)), table_(std::move(table)), handed_(handed) {}
  bool atEnd() const override { return rows_->atEnd(); }
  void moveNext() override { rows_->moveNext(); }
  db::Value field(std::string_view column) const override { return rows_->field(column); }
  void edit() override { rows_->edit(); }
  void addNew() override { rows_->addNew(); }
  void setField(std::string_view column, const db::Value& value) override { rows_->setField(column, value); }
  void update() override {
    handed_.push_back({"", {}, table_});
    rows_->update();
  }
  void close() override { rows_->close(); }

 private:
  std::unique_ptr<db::ResultSet> rows_;
  std::string table_;
  std::vector<Handed>& handed_;
};

// The database as the import sees it, noting what it hands on.
class RecordingDatabase : public test::DatabaseWrapper {
 public:
  using DatabaseWrapper::DatabaseWrapper;
  int64_t execute(std::string_view sql, int options) override {
    handed.push_back({std::string(sql), {}, ""});
    return DatabaseWrapper::execute(sql, options);
  }
  std::unique_ptr<db::ResultSet> openResultSet(std::string_view sql, const std::vector<db::Value>& params) override {
    Handed entry{std::string(sql), {}, ""};
    for (const db::Value& value : params) entry.params.push_back(TextOf(value));
    handed.push_back(entry);
    std::istringstream words{std::string(sql)};
    std::string word, table;
    for (int i = 0; i < 4 && words >> word; ++i) table = word;  // SELECT * FROM <table>
    return std::make_unique<RecordingRows>(DatabaseWrapper::openResultSet(sql, params), table, handed);
  }

  std::vector<Handed> handed;
};

// One line of the driver's record split into the statement and the texts
// of its parameters, with their SQL types.
struct Received {
  std::string sql;
  std::vector<std::string> params;
  std::vector<int> types;

  // The statement with its parameters written in as literals: strings
  // (SQL_WVARCHAR) quoted, the rest as their text.
  std::string written() const {
    std::string out;
    size_t next = 0;
    bool quoted = false;
    for (char c : sql) {
      if (c == '\'') quoted = !quoted;
      if (c != '?' || quoted || next >= params.size()) {
        out += c;
        continue;
      }
      const std::string& text = params[next];
      out += types[next++] == SQL_WVARCHAR_TYPE ? "'" + text + "'" : text;
    }
    return out;
  }
  static constexpr int SQL_WVARCHAR_TYPE = -9;
};

Received Parse(const std::string& line) {
  Received received;
  std::string rest = line.substr(5);  // after "exec "
  for (size_t open = rest.rfind(" ["); open != std::string::npos && rest.back() == ']'; open = rest.rfind(" [")) {
    const std::string param = rest.substr(open + 2, rest.size() - open - 3);
    const size_t first = param.find(':'), second = param.find(':', first + 1);
    received.params.insert(received.params.begin(), param.substr(second + 1));
    received.types.insert(received.types.begin(), std::atoi(param.substr(first + 1, second - first - 1).c_str()));
    rest.resize(open);
  }
  received.sql = rest;
  return received;
}

class AccessAtTheSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(dir / "recorder/record.txt", "");
    setenv("TARIFUPDATE_RECORDER", (dir / "recorder").c_str(), 1);
  }
  void TearDown() override { unsetenv("TARIFUPDATE_RECORDER"); }

  std::vector<std::string> importChecked(const std::string& rows);

  std::vector<std::string> record() const {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadFile(dir / "recorder/record.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  test::TempDir dir;
};

// Imports a file of two groups through the recorder, whose answers are
// kSchema plus `rows`, and checks statement by statement, in order, that
// the driver received the import's own as written, and between them the
// engine's row writes, one for each update of a result set. Returns the
// driver's record.
std::vector<std::string> AccessAtTheSeam::importChecked(const std::string& rows) {
  // The recorder carries out nothing: the tables that the import makes for
  // repricing together are known to it from the start, without rows.
  const std::string made =
      "table|TarifupdatePreise|Kasse|SMALLINT\ntable|TarifupdatePreise|Leistung|SMALLINT\n"
      "table|TarifupdatePreise|Preis|CURRENCY\ntable|TarifupdatePreise|Preis2|CURRENCY\n"
      "table|TarifupdatePreise|Anteil|CURRENCY\ntable|TarifupdatePreise|Anteil2|CURRENCY\n"
      "table|TarifupdateAnzahl|Kasse|SMALLINT\ntable|TarifupdateAnzahl|Leistung|SMALLINT\n"
      "table|TarifupdateAnzahl|Anzahl|INTEGER\n";
  test::WriteFile(dir / "recorder/schema.txt", kSchema + made + rows);
  const std::string path = dir / "Quintaro.mdb";
  test::WriteFile(path, "odbc:Driver={Tarifupdate Recorder};Pwd=Zz-Geheim-4711\n");
  const Date today = Today();
  const std::string tariff = "DATUM\t" + test::DayMonthYear(Date{today.year, 1, 1}) + "\t" +
                             test::DayMonthYear(Date{today.year, 12, 31}) +
                             "\r\nGESAMT\tAA,BB\r\n7\t12,50 €\r\nMISCH\tAA\t\r\n8\t40,00 €\t10,00 €\r\n";
  RecordingDatabase db(db::Database::Open(path));
  test::ScriptedUi ui;
  db.beginTrans();
  PrepareDatabase(db);
  SelectionIndexes indexes(db);
  TextFile file = TextFile::FromBytes(tariff, "tarif.txt");
  ReaderState state;
  ReadTariffFile(db, file, state, ui);
  indexes.drop();
  db.commitTrans();
  db.close();

  const std::vector<std::string> lines = record();
  EXPECT_GE(lines.size(), 2u);
  if (lines.size() < 2) return lines;
  // The file's string, and the attribute that only psqlODBC reads.
  EXPECT_EQ(lines.front(), "connect Driver={Tarifupdate Recorder};Pwd=Zz-Geheim-4711;Protocol=7.4-0");
  EXPECT_EQ(lines.back(), "commit");
  size_t at = 1;
  int rowWrites = 0;
  for (const Handed& handed : db.handed) {
    if (at >= lines.size() - 1) {
      ADD_FAILURE() << "missing at the driver: " << handed.sql << handed.table;
      break;
    }
    const std::string& line = lines[at++];
    if (!handed.table.empty()) {
      const bool written = line.rfind("exec INSERT INTO [" + handed.table + "] ", 0) == 0 ||
                           line.rfind("exec UPDATE [" + handed.table + "] SET ", 0) == 0 ||
                           line.rfind("update " + handed.table + " row ", 0) == 0;
      EXPECT_TRUE(written) << line;
      ++rowWrites;
      continue;
    }
    EXPECT_EQ(line.rfind("exec ", 0), 0u) << line;
    // A statement of the import arrives in its shape, its literals as
    // parameters; a result set's query with the parameters it was given.
    const Received received = Parse(line);
    if (handed.params.empty()) {
      EXPECT_EQ(received.written(), handed.sql);
    } else {
      EXPECT_EQ(received.sql, handed.sql);
      EXPECT_EQ(received.params, handed.params) << handed.sql;
    }
  }
  EXPECT_EQ(at, lines.size() - 1) << lines[at];
  EXPECT_GT(rowWrites, 0);
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Kassen are stored by their key; the tariff history, which has no key,
// gets new rows with the amounts as exact decimals (SQL type 2, NUMERIC),
// the date as a timestamp (93) and yes/no as a bit (-7).
TEST_F(AccessAtTheSeam, EveryStatementOfAnImportReachesTheDriverAsTheImportWroteIt) {
  const std::vector<std::string> lines = importChecked("");
  const std::string year = std::to_string(Today().year);
  EXPECT_TRUE(Contains(lines, "exec UPDATE [Kassen] SET [Selected] = ? WHERE [KasseNr] = ? [1:-7:1] [2:4:1]"));
  EXPECT_TRUE(Contains(lines, "exec INSERT INTO [Tarife] ([KasseNr], [LeistungNr], [GiltAb], [KassePreis], "
                              "[PrivatPreis], [AufschlagPreis], [MischLeistung], [Währung]) VALUES (?, ?, ?, ?, ?, ?, "
                              "?, ?) [1:4:2] [2:4:8] [3:93:" + year + "-01-01] [4:2:30] [5:2:10] [6:2:0] [7:4:1] "
                              "[8:-9:EUR]"));
}

// A history row of the period that is there already is stored where the
// driver's cursor read it: the driver's positioned update.
TEST_F(AccessAtTheSeam, ARowOfATableWithoutKeyIsStoredWhereTheCursorReadIt) {
  const std::string year = std::to_string(Today().year);
  const std::vector<std::string> lines = importChecked("row|Tarife|1|7|" + year + "-01-01|10|0|0|0|EUR\n");
  EXPECT_TRUE(Contains(lines, "update Tarife row 1: KassePreis=12.5 PrivatPreis=0 MischLeistung=0 Währung=EUR"));
  EXPECT_TRUE(Contains(lines, "update Tarife row 1: KassePreis=30 PrivatPreis=10 MischLeistung=1 Währung=EUR"));
}

}  // namespace
}  // namespace tu

#endif
