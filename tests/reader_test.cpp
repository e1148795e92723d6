// The tariff file reader, through practice databases built for each case.
#include "import/reader.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "import/change_report.h"
#include "os/text_file.h"
#include "tests/database_wrapper.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using Lines = std::vector<std::string>;

// A period that contains today, so that the history rows are written too.
const std::string kPeriod = "DATUM\t1.1.2000\t31.12.2099\r\n";

// The numbers 1 to 6 come back in the expected rows below. 'bb' is stored in lower case to test
// matching without regard to case, and the doubled quote is SQL for the single one in O'K.
const std::string kKassen =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES"
    " (1, 'AA'), (2, 'bb'), (3, 'CC'), (4, 'DD'), (5, 'EE'), (6, 'O''K');";

// A scripted user that also records the progress shown.
class ProgressUi : public test::ScriptedUi {
 public:
  // Keeps the pairs in call order and drops the third argument, so a test can compare the number
  // of calls and the last position.
  void showProgress(int64_t done, int64_t total, int64_t) override { progress.emplace_back(done, total); }
  std::vector<std::pair<int64_t, int64_t>> progress;
};

// A practice database in a temporary directory and the reader state of one
// import call over it.
class Practice {
 public:
  // Tests that need more rows pass kKassen plus further INSERT statements; a different string
  // replaces the Kassen altogether.
  explicit Practice(const std::string& rows = kKassen) : path_(dir_ / "Quintaro.mdb") {
    test::CreatePracticeDatabase(path_, rows);
  }

  // Reads one tariff file in its own transaction, as the import does.
  void read(const std::string& bytes, const std::string& name = "tarif1.txt") {
    // Opens a connection per file, while state and ui belong to the object and live on. Two calls
    // on one Practice therefore act like two files of one import. An error from ReadTariffFile
    // leaves this method before commitTrans is reached.
    std::unique_ptr<db::Database> db = db::Database::Open(path_);
    db->beginTrans();
    TextFile file = TextFile::FromBytes(bytes, name);
    ReadTariffFile(*db, file, state, ui);
    db->commitTrans();
    db->close();
  }

  Lines query(const std::string& sql) const { return test::Query(path_, sql); }
  const std::string& path() const { return path_; }

  // The status lines of the repricing calls, one per Kasse, column group
  // and service line: service, Kasse, group, full price and private part.
  Lines updates() const {
    // The other status lines, such as "Leistung: 7" and "Leistung: 7 Tarif 3", lack " Beh " and
    // are left out; "Leistung: 7 Beh 3 CC 13.4000 0" stays.
    Lines result;
    for (const std::string& status : ui.statuses) {
      if (status.find(" Beh ") != std::string::npos) result.push_back(status);
    }
    return result;
  }

  ProgressUi ui;
  // Carries the column header and the last private part from one file to the next. A test that
  // wants a clean start builds a new Practice.
  ReaderState state;

 private:
  // Must stay declared before path_: members are initialised in order of declaration, and path_ is
  // built from dir_.
  test::TempDir dir_;
  std::string path_;
};

TEST(Reader, NormalisesLogsAndShowsEveryLine) {
  struct Case {
    std::string raw;
    std::string logged;
    std::string status;  // empty: none
  };
  // Blanks at both ends go first, then TABs and backspaces at the end. In "Kopf\t \b\t" the last
  // TAB and the backspace go, but the blank that then ends the line stays. The status shows the
  // text before the first TAB, or the whole line when it starts with a TAB; a line left empty
  // shows no status.
  const std::vector<Case> cases = {
      {"  Kopf  ", "Kopf", "Leistung: Kopf"},
      {"Kopf\t \b\t", "Kopf\t ", "Leistung: Kopf"},
      {"Tag\tRest", "Tag\tRest", "Leistung: Tag"},
      {" \t7\t1,00 \t ", "\t7\t1,00 ", "Leistung: \t7\t1,00 "},
      {"\bKopf\b\b", "\bKopf", "Leistung: \bKopf"},
      {"", "", ""},
      {"    ", "", ""},
      {" \t\b\t ", "", ""},
      {"Ende", "Ende", "Leistung: Ende"},
  };
  std::string bytes;
  Lines logged, statuses;
  // Builds the file and both expected lists from one table, so that they cannot drift apart. There
  // is no DATUM line among the cases, hence a single pass and one log entry per line.
  for (const Case& c : cases) {
    bytes += c.raw + "\r\n";
    logged.push_back(c.logged);
    if (!c.status.empty()) statuses.push_back(c.status);
  }

  Practice practice;
  practice.read(bytes);
  EXPECT_EQ(practice.ui.log, logged);
  EXPECT_EQ(practice.ui.statuses, statuses);
  // One pump per line read, blank lines included, and below likewise one progress report per line.
  EXPECT_EQ(practice.ui.pumps, static_cast<int>(cases.size()));
  ASSERT_EQ(practice.ui.progress.size(), cases.size());
  // The last report has to reach the total, whatever unit the two numbers count in.
  EXPECT_EQ(practice.ui.progress.back().first, practice.ui.progress.back().second);
}

TEST(Reader, LinesUpToTheDatumLineAreReadTwice) {
  Practice practice;
  practice.read("GESAMT\tCC\r\n7\t13,40 €\r\n" + kPeriod + "Ende\r\n");
  EXPECT_EQ(practice.ui.log, (Lines{"GESAMT\tCC", "7\t13,40 €", "DATUM\t1.1.2000\t31.12.2099",  //
                                    "GESAMT\tCC", "7\t13,40 €", "007 003 13.4000",             //
                                    "DATUM\t1.1.2000\t31.12.2099", "Ende"}));
  EXPECT_EQ(practice.ui.statuses,
            (Lines{"Leistung: GESAMT", "Leistung: 7", "Leistung: DATUM", "Leistung: GESAMT", "Leistung: 7",
                   "Leistung: 7 Tarif 3", "Leistung: 7 Beh 3 CC 13.4000 0", "Leistung: DATUM", "Leistung: Ende"}));
  EXPECT_EQ(practice.query("SELECT KasseNr, LeistungNr, GiltAb FROM Tarife"), Lines{"3|7|2000-01-01"});
}

TEST(Reader, ASecondDatumLineIsIgnored) {
  Practice practice;
  practice.read(kPeriod + "GESAMT\tCC\r\n7\t13,40 €\r\nDATUM\t1.1.2001\t31.12.2001\r\n8\t2,00 €\r\n");
  // Service 8 stands after the second DATUM line and still gets 2000-01-01, the start of the first
  // period. The later line is logged and has no other effect.
  EXPECT_EQ(practice.query("SELECT KasseNr, LeistungNr, GiltAb FROM Tarife ORDER BY LeistungNr"),
            (Lines{"3|7|2000-01-01", "3|8|2000-01-01"}));
  // Whole amounts are logged without decimals ("008 003 2"), others with four ("13.4000").
  EXPECT_EQ(practice.ui.log, (Lines{"DATUM\t1.1.2000\t31.12.2099", "DATUM\t1.1.2000\t31.12.2099", "GESAMT\tCC",
                                    "7\t13,40 €", "007 003 13.4000", "DATUM\t1.1.2001\t31.12.2001", "8\t2,00 €",
                                    "008 003 2"}));
}

TEST(Reader, ThePeriodEndsTheDayAfterItsLastDay) {
  // Four treatments sit on both sides of both limits: the day before the first day, the first day,
  // the last day and the day after it. Just the middle two may change.
  Practice practice(kKassen +
                    "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis)"
                    " VALUES (1, 3, 7, '1999-12-31', 1, 1), (2, 3, 7, '2000-01-01', 1, 1),"
                    " (3, 3, 7, '2000-01-31', 1, 1), (4, 3, 7, '2000-02-01', 1, 1);");
  practice.read("DATUM\t1.1.2000\t31.1.2000\r\nGESAMT\tCC\r\n7\t13,40 €\r\n");
  EXPECT_EQ(practice.query("SELECT BehandlungNr, GesamtPreis, KassenPreis FROM Behandlungen ORDER BY 1"),
            (Lines{"1|1|1", "2|13.4|13.4", "3|13.4|13.4", "4|1|1"}));
  // Today is not inside that period: no history row.
  EXPECT_EQ(practice.query("SELECT count(*) FROM Tarife"), Lines{"0"});
}

TEST(Reader, KindsOfLineWithoutRegardToCase) {
  struct Case {
    std::string file;
    Lines tarife;
  };
  // Leading blanks are trimmed before the tag is compared, so the second case still counts as
  // DATUM. An empty tarife list means that no row was written.
  const std::vector<Case> cases = {
      {"datum\t1.1.2000\t31.12.2099\r\nGesamt\tcc\r\n7\t13,40 €\r\n", {"3|7|2000-01-01"}},
      {"  DATUM\t1.1.2000\t31.12.2099\r\nGESAMT\tCC\r\n7\t13,40 €\r\n", {"3|7|2000-01-01"}},
      {kPeriod + "mIsCh\tCC\r\n7\t13,40 €\t3,40 €\r\n", {"3|7|2000-01-01"}},
      // A blank before the TAB, or a TAB before the tag, makes another tag.
      {"DATUM \t1.1.2000\t31.12.2099\r\nGESAMT\tCC\r\n7\t13,40 €\r\n", {}},
      {"\tDATUM\t1.1.2000\t31.12.2099\r\nGESAMT\tCC\r\n7\t13,40 €\r\n", {}},
      {kPeriod + "GESAMT \tCC\r\n7\t13,40 €\r\n", {}},
      // Without a DATUM line nothing is handled.
      {"GESAMT\tCC\r\n7\t13,40 €\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new Practice per case, since both the rows and the column header would otherwise carry
    // over into the next one.
    Practice practice;
    practice.read(c.file);
    EXPECT_EQ(practice.query("SELECT KasseNr, LeistungNr, GiltAb FROM Tarife"), c.tarife);
  }
}

TEST(Reader, ServiceNumberIsTheLeadingNumberOfTheTag) {
  struct Case {
    std::string tag;
    Lines leistungNr;  // empty: the line is ignored
  };
  // Halves round to the even neighbour: 12.5 gives 12 but 13.5 gives 14. Blanks inside the number
  // are skipped ("1 2" is 12), a comma or letter ends it, and an exponent counts ("1e1" is 10).
  // Lines whose number is zero or negative, or whose tag does not start with one, are ignored;
  // 1e-400 is too small for a double and counts as zero.
  const std::vector<Case> cases = {
      {"12", {"12"}},       {"12.5", {"12"}},   {"13.5", {"14"}},   {"13.49", {"13"}},
      {"0", {}},            {"X", {}},          {"-3", {}},         {"1 2", {"12"}},
      {"7a", {"7"}},        {"12,5", {"12"}},   {"+8", {"8"}},      {"1e1", {"10"}},
      {"32767.4", {"32767"}}, {"Leistung 7", {}}, {"0.0.7", {}}, {"1e-400", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Practice practice;
    practice.read(kPeriod + "GESAMT\tCC\r\n" + c.tag + "\t13,40 €\r\n");
    EXPECT_EQ(practice.query("SELECT LeistungNr FROM Tarife"), c.leistungNr);
    // Index 3 is the service line: DATUM is shown in both passes (0 and 1) and GESAMT follows (2).
    // The status repeats the tag as written, not the number read from it.
    EXPECT_EQ(practice.ui.statuses.at(3), "Leistung: " + c.tag);
  }
}

// The floating-point rounding mode belongs to the whole process: reading a
// file neither depends on it nor changes it.
TEST(Reader, ServiceNumbersLeaveTheRoundingModeAlone) {
  Practice practice;
  // Rounding upward would turn 12.5 into 13, so the 12 expected below shows that the mode was not
  // used.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  practice.read(kPeriod + "GESAMT\tCC\r\n12.5\t13,40 €\r\n13.5\t13,40 €\r\n");
  // The mode is fetched and set back before the checks, so that the query and the tests that
  // follow run with normal rounding.
  const int modeAfter = std::fegetround();
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(modeAfter, FE_UPWARD);
  EXPECT_EQ(practice.query("SELECT LeistungNr FROM Tarife ORDER BY LeistungNr"), (Lines{"12", "14"}));
}

TEST(Reader, ColumnGroupsAndTheirAmounts) {
  struct Case {
    std::string header;
    std::string line;
    Lines updates;
    Lines selected;  // Kassen marked Selected
  };
  // GESAMT takes one amount per group. MISCH takes two, the full price and the private part, so
  // its header has an empty column between groups. Each Kasse of a group gets its own repricing
  // line, but just the first one found is marked Selected: "AA,BB" marks 1 and not 2. In "cc, DD"
  // the blank belongs to the second abbreviation, so Kasse 4 is not found.
  const std::vector<Case> cases = {
      {"GESAMT\tAA,BB\tCC",
       "7\t12,50 €\t13,40 €",
       {"Leistung: 7 Beh 1 AA,BB 12.5000 0", "Leistung: 7 Beh 2 AA,BB 12.5000 0", "Leistung: 7 Beh 3 CC 13.4000 0"},
       {"1", "3"}},
      {"MISCH\tAA,BB\t\tCC",
       "8\t40,00 €\t10,00 €\t38,00 €\t9,50 €",
       {"Leistung: 8 Beh 1 AA,BB 40 10", "Leistung: 8 Beh 2 AA,BB 40 10", "Leistung: 8 Beh 3 CC 38 9.5000"},
       {"1", "3"}},
      {"MISCH\tDD\t\tEE",
       "8\t40,00 €\t10,00 €\t38,00 €\t9,50 €",
       {"Leistung: 8 Beh 4 DD 40 10", "Leistung: 8 Beh 5 EE 38 9.5000"},
       {"4", "5"}},
      // A group without a Kasse still takes its columns.
      {"GESAMT\tZZ\tCC", "7\t1,00 €\t13,40 €", {"Leistung: 7 Beh 3 CC 13.4000 0"}, {"3"}},
      {"MISCH\tZZ\t\tDD", "8\t1,00 €\t0,50 €\t40,00 €\t10,00 €", {"Leistung: 8 Beh 4 DD 40 10"}, {"4"}},
      // Abbreviations in any case; blanks around them count.
      {"GESAMT\taa,Bb\tcc, DD", "7\t12,50 €\t13,40 €",
       {"Leistung: 7 Beh 1 AA,BB 12.5000 0", "Leistung: 7 Beh 2 AA,BB 12.5000 0", "Leistung: 7 Beh 3 CC, DD 13.4000 0"},
       {"1", "3"}},
      // Abbreviations are values, not statement text.
      {"GESAMT\to'k", "7\t12,50 €", {"Leistung: 7 Beh 6 O'K 12.5000 0"}, {"6"}},
      {"GESAMT\tX' OR 'A'='A", "7\t12,50 €", {}, {}},
      {"GESAMT\tX') OR ('A'='A", "7\t12,50 €", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Practice practice;
    practice.read(kPeriod + c.header + "\r\n" + c.line + "\r\n");
    EXPECT_EQ(practice.updates(), c.updates);
    EXPECT_EQ(practice.query("SELECT KasseNr FROM Kassen WHERE Selected ORDER BY KasseNr"), c.selected);
    // The Kassen must come out as they went in: "bb" keeps its lower case although the status
    // lines show "AA,BB", and the abbreviations with quotes in them have altered no row.
    EXPECT_EQ(practice.query("SELECT KasseNr, Kuerzel FROM Kassen ORDER BY KasseNr"),
              (Lines{"1|AA", "2|bb", "3|CC", "4|DD", "5|EE", "6|O'K"}));
  }
}

TEST(Reader, BothKassenOfAGroupGetTheirHistory) {
  Practice practice;
  practice.read(kPeriod + "MISCH\tAA,BB\t\tCC\r\n8\t40,00 €\t10,00 €\t38,00 €\t9,50 €\r\n");
  // The log shows what the Kasse pays and then the private part: 40 less 10 is 30, and 38 less
  // 9.50 is 28.50. The status lines of the same import show the full price instead.
  EXPECT_EQ(Lines(practice.ui.log.end() - 3, practice.ui.log.end()),
            (Lines{"008 001 30 10", "008 002 30 10", "008 003 28.5000 9.5000"}));
  EXPECT_EQ(practice.query("SELECT KasseNr, LeistungNr, GiltAb, MischLeistung, Währung FROM Tarife ORDER BY KasseNr"),
            (Lines{"1|8|2000-01-01|1|EUR", "2|8|2000-01-01|1|EUR", "3|8|2000-01-01|1|EUR"}));
}

// Counts the Kassen lookups of the import.
class CountingDatabase : public test::DatabaseWrapper {
 public:
  using DatabaseWrapper::DatabaseWrapper;
  std::unique_ptr<db::ResultSet> openResultSet(std::string_view sql, const std::vector<db::Value>& params) override {
    if (sql.find("FROM Kassen") != std::string_view::npos) ++kassenQueries;
    return DatabaseWrapper::openResultSet(sql, params);
  }
  int kassenQueries = 0;
};

// The Kassen of a group are read once for a file and header (and once
// more where the first of them is marked Selected); every service line
// still takes every Kasse of its groups, passes over a negative one (warned
// of once, at its header) and leaves the marks as one lookup per line would.
TEST(Reader, TheKassenOfAGroupAreReadOncePerFileAndHeader) {
  Practice practice(kKassen + "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (-7, 'AA');");
  const std::string file = kPeriod +
                           "GESAMT\tAA,BB\tCC\tZZ\r\n"
                           "7\t12,50 €\t13,40 €\t1,00 €\r\n"
                           "8\t12,60 €\t13,50 €\t1,00 €\r\n"
                           "9\t12,70 €\t13,60 €\t1,00 €\r\n"
                           "GESAMT\tAA,BB\tCC\tZZ\r\n"
                           "10\t1,00 €\t2,00 €\t3,00 €\r\n"
                           "GESAMT\tDD\r\n"
                           "11\t4,00 €\r\n"
                           "12\t5,00 €\r\n";
  CountingDatabase db(db::Database::Open(practice.path()));
  db.beginTrans();
  TextFile tariff = TextFile::FromBytes(file, "tarif1.txt");
  FileReport report("", "tarif1.txt", true, nullptr);
  ReadTariffFile(db, tariff, practice.state, practice.ui, report);
  db.commitTrans();
  db.close();
  // Three groups read and two of them marked for each GESAMT AA,BB header,
  // one read and one mark for DD.
  EXPECT_EQ(db.kassenQueries, 2 * (3 + 2) + 2);
  Lines want;
  for (const auto& [nr, amounts] : std::vector<std::pair<int, Lines>>{
           {7, {"12.5000", "13.4000"}}, {8, {"12.6000", "13.5000"}}, {9, {"12.7000", "13.6000"}}, {10, {"1", "2"}}}) {
    const std::string n = std::to_string(nr);
    want.push_back("Leistung: " + n + " Beh 1 AA,BB " + amounts[0] + " 0");
    want.push_back("Leistung: " + n + " Beh 2 AA,BB " + amounts[0] + " 0");
    want.push_back("Leistung: " + n + " Beh 3 CC " + amounts[1] + " 0");
  }
  want.push_back("Leistung: 11 Beh 4 DD 4 0");
  want.push_back("Leistung: 12 Beh 4 DD 5 0");
  EXPECT_EQ(practice.updates(), want);
  EXPECT_EQ(practice.query("SELECT KasseNr FROM Kassen WHERE Selected ORDER BY KasseNr"), (Lines{"1", "3", "4"}));
  std::vector<int64_t> negativeLines;
  for (const Warning& warning : report.warnings()) {
    if (warning.kind == WarningKind::negativeKasse) negativeLines.push_back(warning.line);
  }
  EXPECT_EQ(negativeLines, (std::vector<int64_t>{2}));
}

// From the second line of a header on, the groups of a line may go to the
// database together; they do only where that leaves the rows, the log and
// the errors of one group after the other.
TEST(Reader, TheGroupsOfALineGoTogetherOnlyWhereTheyLeaveWhatOneAfterTheOtherLeaves) {
  struct Case {
    std::string name;
    std::string rows;  // more rows of the practice
    std::string lines;  // after the period
    std::string query;
    Lines want;
    Lines logged;  // the history lines logged, in their order
    bool fails = false;
  };
  const std::string history = "SELECT KasseNr, LeistungNr, KassePreis, Währung FROM Tarife ORDER BY KasseNr, LeistungNr";
  const std::vector<Case> cases = {
      // The second group's history reads the row the first group stored.
      {"a Kasse in two groups", "",
       "GESAMT\tAA\tAA,BB\r\n7\t1,00 €\t2,00 €\r\n8\t3,00 €\t4,00 €\r\n", history,
       {"1|7|2|EUR", "1|8|4|EUR", "2|7|2|EUR", "2|8|4|EUR"},
       {"007 001 1", "007 001 2", "007 002 2", "008 001 3", "008 001 4", "008 002 4"}},
      // Kasse 0's conversion takes the schilling rows of every Kasse.
      {"Kasse 0", "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (0, 'NULL');"
       "INSERT INTO Tarife (KasseNr, LeistungNr, GiltAb, AufschlagPreis, Währung) VALUES (5, 8, '1999-01-01', 137.603, 'ATS');",
       "GESAMT\tAA\tNULL\r\n7\t1,00 €\t2,00 €\r\n8\t3,00 €\t4,00 €\r\n",
       "SELECT KasseNr, AufschlagPreis, Währung FROM Tarife WHERE KasseNr = 5", {"5|10|EUR"},
       {"007 001 1", "007 000 2", "008 001 3", "008 000 4"}},
      // The first group is stored and logged before the second one's
      // amount fails.
      {"a wrong amount", "", "GESAMT\tAA\tBB\r\n7\t1,00 €\t2,00 €\r\n8\t3,00 €\tdrei\r\n", "", {},
       {"007 001 1", "007 002 2", "008 001 3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Practice practice(kKassen + c.rows);
    bool failed = false;
    try {
      practice.read(kPeriod + c.lines);
    } catch (const Error& error) {
      failed = true;
      EXPECT_EQ(error.number(), kTypeMismatch);
    }
    EXPECT_EQ(failed, c.fails);
    Lines logged;
    for (const std::string& line : practice.ui.log) {
      if (line.size() > 8 && line[3] == ' ' && line[7] == ' ' && line.find('\t') == std::string::npos)
        logged.push_back(line);
    }
    EXPECT_EQ(logged, c.logged);
    if (!c.query.empty()) {
      EXPECT_EQ(practice.query(c.query), c.want);
    }
  }
}

TEST(Reader, TheHeaderAndPrivatePartCarryOverToTheNextFile) {
  struct Case {
    Lines files;
    Lines updates;
  };
  // This file ends with a header that no line uses, and its last private part is 10. Both wait in
  // the reader state for the next file.
  const std::string first = kPeriod + "MISCH\tDD\r\n8\t40,00 €\t10,00 €\r\nGESAMT\tCC\r\n";
  // The amount stands before the DATUM line, so it is handled in the second pass, under the header
  // from the file before. GESAMT sets no private part, which is why the 10 of service 8 shows up
  // with service 7.
  const std::string second = "7\t13,40 €\r\n" + kPeriod;
  const std::vector<Case> cases = {
      {{first, second}, {"Leistung: 8 Beh 4 DD 40 10", "Leistung: 7 Beh 3 CC 13.4000 10"}},
      {{second}, {}},
      // The period is per file: without its own DATUM line a file changes nothing.
      {{first, "7\t13,40 €\r\n"}, {"Leistung: 8 Beh 4 DD 40 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.size());
    Practice practice;
    // The reads share one Practice on purpose: its state is what links the files.
    for (size_t i = 0; i < c.files.size(); ++i) practice.read(c.files[i], "tarif" + std::to_string(i + 1) + ".txt");
    EXPECT_EQ(practice.updates(), c.updates);
  }
}

TEST(Reader, EuroSignInWindows1252AndUtf8) {
  struct Case {
    std::string name;
    std::string comment;  // the first line, "Tarif für 2000" in the file's encoding
    std::string amount;
    std::string update;
  };
  // Byte 80 is the euro sign in Windows-1252, E2 82 AC in UTF-8. An amount without the sign is
  // schilling: 172 divided by 13.7603 is 12.4997. When adding cases, keep hex digits (0-9, a-f)
  // from directly following a \x escape, as the compiler would read them into it.
  const std::vector<Case> cases = {
      {"Windows-1252", "Tarif f\xFCr 2000", "12,50 \x80", "Leistung: 7 Beh 3 CC 12.5000 0"},
      {"UTF-8", "Tarif f\xC3\xBCr 2000", "12,50 \xE2\x82\xAC", "Leistung: 7 Beh 3 CC 12.5000 0"},
      {"UTF-8 with BOM", "\xEF\xBB\xBFTarif f\xC3\xBCr 2000", "12,50\xE2\x82\xAC", "Leistung: 7 Beh 3 CC 12.5000 0"},
      {"schilling", "Tarif f\xFCr 2000", "172", "Leistung: 7 Beh 3 CC 12.4997 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Practice practice;
    practice.read(c.comment + "\r\n" + kPeriod + "GESAMT\tCC\r\n7\t" + c.amount + "\r\n");
    // The log is UTF-8 whatever the file was, and a byte order mark does not show up in it.
    EXPECT_EQ(practice.ui.log.front(), "Tarif für 2000");
    EXPECT_EQ(practice.updates(), Lines{c.update});
  }
}

TEST(Reader, ConversionErrorsNameFileLineAndText) {
  struct Case {
    std::string file;
    int number;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"DATUM\t1.1.2000\r\n", kTypeMismatch, "Typen unverträglich (tarif1.txt, Zeile 1: \"1.1.2000\")"},
      {"DATUM\r\n", kTypeMismatch, "Typen unverträglich (tarif1.txt, Zeile 1: \"DATUM\")"},
      {"Kopf\r\nDATUM\t1.1.2000\t31.2.2000\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 2: \"31.2.2000\")"},
      {"DATUM\tab 1.1.\t31.12.2000\r\n", kTypeMismatch, "Typen unverträglich (tarif1.txt, Zeile 1: \"ab 1.1.\")"},
      {kPeriod + "GESAMT\tCC\r\n32768\t1,00 €\r\n", kOverflow, "Überlauf (tarif1.txt, Zeile 3: \"32768\")"},
      {kPeriod + "GESAMT\tCC\r\n32767.5\t1,00 €\r\n", kOverflow, "Überlauf (tarif1.txt, Zeile 3: \"32767.5\")"},
      {kPeriod + "GESAMT\tCC\r\n1e9\t1,00 €\r\n", kOverflow, "Überlauf (tarif1.txt, Zeile 3: \"1e9\")"},
      {kPeriod + "GESAMT\tCC\r\n1e400\t1,00 €\r\n", kOverflow, "Überlauf (tarif1.txt, Zeile 3: \"1e400\")"},
      {kPeriod + "GESAMT\tCC\r\n7\t12,5x €\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: \"12,5x €\")"},
      {kPeriod + "GESAMT\tAA\tCC\r\n7\t\t13,40 €\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: \"\")"},
      // Fewer amounts than the header has columns: the first column missing,
      // counted from the service number in column 1.
      {kPeriod + "GESAMT\tAA\tCC\r\n\r\n7\t12,50 €\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 4: Betrag für Spalte 3 fehlt)"},
      {kPeriod + "MISCH\tDD\r\n8\t40,00 €\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: Betrag für Spalte 3 fehlt)"},
      {kPeriod + "MISCH\tDD\t\tEE\r\n8\t40,00 €\t10,00 €\t38,00 €\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: Betrag für Spalte 5 fehlt)"},
      {kPeriod + "GESAMT\tAA\tCC\tEE\r\n7\t1,00 €\t\t\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: Betrag für Spalte 3 fehlt)"},
      // Empty amounts at the end of a line vanish with its trailing TABs;
      // the service number is never read as a price.
      {kPeriod + "GESAMT\tCC\r\n7\t\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: Betrag für Spalte 2 fehlt)"},
      {kPeriod + "GESAMT\tCC\r\n7\r\n", kTypeMismatch,
       "Typen unverträglich (tarif1.txt, Zeile 3: Betrag für Spalte 2 fehlt)"},
      {kPeriod + "GESAMT\tZZ\r\n7\tzwölf\r\n", kTypeMismatch, "Typen unverträglich (tarif1.txt, Zeile 3: \"zwölf\")"},
      {kPeriod + "GESAMT\tCC\r\n7\t1.000.000.000.000.000 €\r\n", kOverflow,
       "Überlauf (tarif1.txt, Zeile 3: \"1.000.000.000.000.000 €\")"},
      // Twice the amount, which the repricing writes for a double tariff,
      // beyond what a statement holds: also where the repricing of the
      // line would wait for the end of the file.
      {kPeriod + "GESAMT\tCC\r\n7\t1,00 €\r\n8\t150.000,00 €\r\n", kOverflow,
       "Überlauf (tarif1.txt, Zeile 4: \"150.000,00 €\")"},
      {kPeriod + "GESAMT\tCC\r\n7\t150.000,00 €\r\n", kOverflow, "Überlauf (tarif1.txt, Zeile 3: \"150.000,00 €\")"},
      // The Kasse's part of amounts at the limits of Money.
      {kPeriod + "MISCH\tDD\r\n8\t922.337.203.685.477,58 €\t-922.337.203.685.477,58 €\r\n", kOverflow,
       "Überlauf (tarif1.txt, Zeile 3: \"922.337.203.685.477,58 €\t-922.337.203.685.477,58 €\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Practice practice;
    try {
      practice.read(c.file);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.description(), c.description);
    }
  }
}

TEST(Reader, AKasseNumberBeyond16BitsNamesTheKasseAndTheLine) {
  // Either Kasse of the group: the first one read, or a later one.
  for (const std::string& header : {std::string("Groß"), std::string("AA,Groß")}) {
    SCOPED_TRACE(header);
    // 40000 fits the database column but not the 16 bits of the reader, whose highest number is
    // 32767. The message must name the Kasse, because the tariff file itself does not contain the
    // number.
    Practice practice(kKassen + "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (40000, 'Groß');");
    try {
      practice.read(kPeriod + "GESAMT\t" + header + "\r\n7\t1,00 €\r\n");
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kOverflow);
      EXPECT_EQ(error.description(), "Überlauf (tarif1.txt, Zeile 3: KasseNr 40000 der Kasse \"Groß\")");
    }
  }
}

TEST(Reader, DatabaseErrorsPassThroughUnchanged) {
  // Without the Kassen table the lookup for the header fails inside the database and not in a
  // conversion.
  Practice practice("DROP TABLE Kassen;");
  try {
    practice.read(kPeriod + "GESAMT\tCC\r\n7\t13,40 €\r\n");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_GT(error.number(), kDatabaseError);
    // File name and line are added to the reader's own conversion errors; an error from the
    // database keeps its text.
    EXPECT_EQ(error.description().find("tarif1.txt"), std::string::npos) << error.description();
  }
}

}  // namespace
}  // namespace tu
