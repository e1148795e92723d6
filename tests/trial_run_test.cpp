// The trial run and the report file, through the program as a black box: a
// trial run leaves every byte as it was, and its report names exactly the
// rows that a real run of the same file then changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kYear = std::to_string(Today().year);
const std::string kLastYear = std::to_string(Today().year - 1);

// A practice whose import adds rows, updates one, converts schilling
// surcharges, reprices treatments (service 84 from last autumn) and has
// something for every housekeeping step.
std::string PracticeRows() {
  return "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB'), (3, 'CC');"
         "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('Praxis', 'X');"
         "INSERT INTO Tarife VALUES (1, 7, '" +
         kYear +
         "-01-01', 10, 0, 1.5, 0, 'EUR'),"
         " (2, 7, '2005-01-01', 150, 0, 27.52, 0, 'ATS'), (3, 8, '2005-01-01', 30, 8, 13.7603, 1, NULL),"
         " (3, 9, '2005-01-01', 30, 8, 2, 1, 'EUR');"
         "INSERT INTO Patienten (PatientNr, Name, KasseNr, FlagGelöscht) VALUES (1, 'A', 1, 0), (2, 'B', 2, 1);"
         "INSERT INTO Wartezimmer VALUES (1, '2026-01-10 08:15', 0), (2, '2026-01-10 08:30', 1);"
         "INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, LeistungsArt, Datum, GesamtPreis, KassenPreis,"
         " PrivatAufschlag, DoppelterTarif, AbzurechnenKasse, AbgerechnetKasse, FlagGelöscht, Währung) VALUES"
         " (1, 1, 7, 0, '" +
         kYear +
         "-02-03', 10.90, 10.90, 0, 0, 1, 0, 0, 'EUR'),"
         " (1, 1, 7, 0, '" +
         kYear +
         "-03-04', 10.90, 10.90, 0, 1, 1, 0, 0, 'EUR'),"
         " (1, 2, 7, 2, '" +
         kYear +
         "-03-05', 12.90, 10.90, 2, 0, 1, 0, 0, 'ATS'),"
         " (1, 2, 7, 0, '" +
         kYear +
         "-01-20', 10.90, 10.90, 0, 0, 1, 1, 0, 'EUR'),"
         " (1, 1, 84, 0, '" +
         kLastYear +
         "-11-02', 7.00, 7.00, 0, 0, 1, 0, 0, 'EUR'),"
         " (1, 1, 84, 0, '" +
         kLastYear +
         "-09-02', 7.00, 7.00, 0, 0, 1, 0, 0, 'EUR'),"
         " (1, 3, 8, 0, '" +
         kYear +
         "-04-12', 30.00, 22.00, 0, 0, 1, 0, 0, 'EUR'),"
         " (2, 3, 7, 0, '" +
         kYear + "-05-06', 10.90, 10.90, 0, 0, 1, 0, 1, 'EUR');";
}

std::string TariffFile() {
  return "Tarifupdate " + kYear + "\r\nDATUM\t1.1." + kYear + "\t31.12." + kYear +
         "\r\nGESAMT\tAA,BB\tXX\r\n7\t12,50 €\t1,00 €\r\n84\t8,00 €\t1,00 €\r\nMISCH\tCC\t\r\n"
         "8\t40,00 €\t10,00 €\r\nGESMAT\tAA\r\n";
}

// `text` cut at each `separator`.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}
std::vector<std::string> Lines(const std::string& text) { return Split(text, '\n'); }
// The values of a row as test::Query writes it.
std::vector<std::string> Fields(const std::string& row) { return Split(row, '|'); }

// Every file under `root` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    files[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? test::ReadFile(entry.path()) : "/";
  }
  return files;
}

// The tree without the run's logs beside the databases, which every run
// that tries a file appends to.
std::map<std::string, std::string> WithoutRunLogs(std::map<std::string, std::string> files) {
  for (const char* log : {"W/Quintaro/tarifupdate.log", "W/QuintaroBOLU/tarifupdate.log"}) files.erase(log);
  return files;
}

class TrialRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(quintaro(), PracticeRows());
    test::CreatePracticeDatabase(bolu(), PracticeRows() + "ALTER TABLE Tarife DROP COLUMN GiltAb;");
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", TariffFile());
    fs::create_directories(temp_ / "cwd");
  }
  test::RunOutcome run(std::vector<std::string> args, const std::string& trace = "") {
    args.insert(args.begin(), {"--console", "--yes"});
    std::vector<std::string> env{"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"};
    if (!trace.empty()) env.push_back("TARIFUPDATE_SQL_TRACE=" + trace);
    return test::RunToEnd(args, env, "", temp_ / "cwd");
  }
  std::string quintaro() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string bolu() const { return temp_ / "W/QuintaroBOLU/QuintaroBOLU.mdb"; }
  json readJson(const std::string& path) const { return json::parse(test::ReadFile(path)); }

  test::TempDir temp_;
  test::TempDir elsewhere_;  // reports and traces, outside the tree compared
};

// Kasse, service and GiltAb of a Tarife row, and its three prices.
using TarifeKey = std::tuple<int, int, std::string>;
using Prices = std::tuple<double, double, int>;

std::map<TarifeKey, Prices> TarifeRows(const std::string& db) {
  std::map<TarifeKey, Prices> rows;
  for (const std::string& row : test::Query(db,
                                            "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis,"
                                            " MischLeistung FROM Tarife")) {
    const std::vector<std::string> v = Fields(row);
    rows[{std::stoi(v[0]), std::stoi(v[1]), v[2]}] = {std::stod(v[3]), std::stod(v[4]), std::stoi(v[5])};
  }
  return rows;
}

// Treatments whose prices the run changed, counted per Kasse and service.
std::map<std::pair<int, int>, int> RepricedTreatments(const std::string& before, const std::string& after) {
  const std::string columns = "BehandlungNr, KasseNr, LeistungNr, GesamtPreis, KassenPreis, Währung";
  std::map<std::string, std::string> old;
  for (const std::string& row : test::Query(before, "SELECT " + columns + " FROM Behandlungen")) {
    old[row.substr(0, row.find('|'))] = row;
  }
  std::map<std::pair<int, int>, int> repriced;
  for (const std::string& row : test::Query(after, "SELECT " + columns + " FROM Behandlungen")) {
    if (old[row.substr(0, row.find('|'))] == row) continue;
    const std::vector<std::string> v = Fields(row);
    ++repriced[{std::stoi(v[1]), std::stoi(v[2])}];
  }
  return repriced;
}

TEST_F(TrialRunTest, LeavesEveryByteAsItWasWhileItsReportNamesExactlyWhatARealRunChanges) {
  const auto before = Tree(temp_.path());
  const std::string report = elsewhere_ / "probelauf.json";
  const test::RunOutcome trial = run({"--dry-run", "--report", report});
  ASSERT_EQ(trial.status, 0) << trial.out << trial.err;
  EXPECT_EQ(WithoutRunLogs(Tree(temp_.path())), before) << "a trial run changed a file, or left one";
  const json r = readJson(report);
  EXPECT_TRUE(r["trialRun"].get<bool>());
  ASSERT_EQ(r["files"].size(), 2u);

  const std::string copy = elsewhere_ / "before.mdb";
  fs::copy_file(quintaro(), copy);
  const test::RunOutcome real = run({});
  ASSERT_EQ(real.status, 0) << real.out << real.err;

  const json& file = r["files"][0];
  EXPECT_EQ(file["database"], "W:\\Quintaro\\Quintaro.mdb");
  EXPECT_EQ(file["file"], "tarif.txt");
  EXPECT_EQ(file["outcome"], "trialRun");
  EXPECT_EQ(file["period"], (json{{"from", kYear + "-01-01"}, {"to", kYear + "-12-31"}}));

  // Tarife: every row that is new or has other prices, and no other.
  const auto old = TarifeRows(copy), now = TarifeRows(quintaro());
  std::map<TarifeKey, Prices> added, updated;
  for (const auto& [key, prices] : now) {
    const auto was = old.find(key);
    if (was == old.end())
      added[key] = prices;
    else if (was->second != prices)
      updated[key] = prices;
  }
  std::map<TarifeKey, Prices> reportedAdded, reportedUpdated;
  for (const json& t : file["tarife"]) {
    const TarifeKey key{t["kasseNr"].get<int>(), t["leistungNr"].get<int>(), t["giltAb"].get<std::string>()};
    const Prices prices{t["new"]["kassepreis"].get<double>(), t["new"]["privatpreis"].get<double>(),
                        t["new"]["mischleistung"].get<int>()};
    if (t["change"] == "added") {
      reportedAdded[key] = prices;
      EXPECT_TRUE(t["old"].is_null());
    } else {
      reportedUpdated[key] = prices;
      EXPECT_EQ(Prices(t["old"]["kassepreis"].get<double>(), t["old"]["privatpreis"].get<double>(),
                       t["old"]["mischleistung"].get<int>()),
                old.at(key));
    }
  }
  EXPECT_EQ(reportedAdded, added);
  EXPECT_EQ(reportedUpdated, updated);
  EXPECT_EQ(added.size(), 4u);  // BB for service 7 (AA's row existed), AA and BB for 84, CC for 8
  EXPECT_EQ(updated.size(), 1u);

  // Schilling surcharges: the rows not yet in euro before, all in euro after.
  EXPECT_EQ(file["surchargesConverted"].get<int>(), 2);
  EXPECT_EQ(test::QueryValue(copy, "SELECT count(*) FROM Tarife WHERE Währung IS NOT 'EUR'"), "2");
  EXPECT_EQ(test::QueryValue(quintaro(), "SELECT count(*) FROM Tarife WHERE Währung IS NOT 'EUR'"), "0");

  // Treatments: the repriced ones per Kasse and service, service 84 from
  // three months before the period.
  std::map<std::pair<int, int>, int> reportedTreatments;
  for (const json& p : file["repricings"]) {
    if (p["treatments"].get<int>() > 0)
      reportedTreatments[{p["kasseNr"].get<int>(), p["leistungNr"].get<int>()}] = p["treatments"].get<int>();
    const std::string from = p["leistungNr"] == 84 ? kLastYear + "-10-01" : kYear + "-01-01";
    EXPECT_EQ(p["from"], from) << p.dump();
  }
  const auto changed = RepricedTreatments(copy, quintaro());
  EXPECT_EQ(reportedTreatments, changed);
  EXPECT_EQ(changed.at({1, 84}), 1);

  // Housekeeping: what it removed is gone.
  std::map<std::string, int> removed;
  for (const json& step : file["housekeeping"])
    if (step["statement"].is_string()) removed[step["statement"]] = step["rows"].get<int>();
  EXPECT_EQ(removed.at("DELETE FROM Behandlungen WHERE FlagGelöscht"), 1);
  EXPECT_EQ(removed.at("DELETE FROM Patienten WHERE FlagGelöscht"), 1);
  EXPECT_EQ(removed.at("DELETE FROM Wartezimmer WHERE Gelöscht"), 1);
  EXPECT_EQ(removed.at("DELETE   FROM Einstellungen WHERE Einstellung LIKE 'Laufnummer'"), 1);
  EXPECT_EQ(test::QueryValue(copy, "SELECT count(*) FROM Behandlungen"),
            std::to_string(std::stoi(test::QueryValue(quintaro(), "SELECT count(*) FROM Behandlungen")) + 1));

  // The second database gets its validity column: all its rows dated.
  const json& second = r["files"][1];
  EXPECT_EQ(second["database"], "W:\\QuintaroBOLU\\QuintaroBOLU.mdb");
  EXPECT_EQ(second["housekeeping"].back()["rows"].get<int>(), 4);
  EXPECT_EQ(test::QueryValue(bolu(), "SELECT count(*) FROM Tarife WHERE GiltAb = '2005-01-01'"), "4");

  // The warnings of the file.
  std::set<std::string> kinds;
  for (const json& w : file["warnings"]) kinds.insert(w["kind"].get<std::string>() + "@" + w["line"].dump());
  EXPECT_EQ(kinds, (std::set<std::string>{"unknownGroup@3", "ignoredLine@8"}));
}

TEST_F(TrialRunTest, SendsTheSameStatementsAndShowsTheSameButRollsBackInsteadOfCommitting) {
  test::TempDir copy;
  fs::copy(temp_.path(), copy.path(), fs::copy_options::recursive);
  const test::RunOutcome trial = run({"--dry-run"}, elsewhere_ / "trial.sql");
  ASSERT_EQ(trial.status, 0) << trial.out;
  // The real run on the copy of the drive.
  const test::RunOutcome real = test::RunToEnd({"--console", "--yes"},
                                               {"TARIFUPDATE_DRIVE_W=" + (copy / "W"), "COMPUTERNAME=PRAXIS",
                                                "TARIFUPDATE_SQL_TRACE=" + (elsewhere_ / "real.sql")},
                                               "", copy / "cwd");
  ASSERT_EQ(real.status, 0) << real.out;

  // The same but for the summary, whose counts are what the real run stored.
  const std::string trialSummary = "Probelauf: es wurde nichts gespeichert.\n";
  const size_t summaryAt = real.out.find("W:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert");
  ASSERT_NE(summaryAt, std::string::npos) << real.out;
  EXPECT_EQ(trial.out.substr(0, trial.out.find(trialSummary)),
            "Probelauf: es wird nichts gespeichert\n" + real.out.substr(0, summaryAt));
  std::string realSummary = real.out.substr(summaryAt);
  for (size_t at = 0; (at = realSummary.find(" gespeichert ", at)) != std::string::npos;)
    at = realSummary.replace(at, 13, " nur probiert, nichts gespeichert ").find('\n', at);
  EXPECT_EQ(trial.out.substr(trial.out.find(trialSummary)), trialSummary + realSummary);
  // Statement for statement the same, but each file's COMMIT is a ROLLBACK;
  // the second at which each run kept its file for --undo may differ.
  const auto withoutTime = [](std::string trace) {
    static const std::regex stored("'\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}'");
    return Lines(std::regex_replace(trace, stored, "'<time>'"));
  };
  const std::vector<std::string> sent = withoutTime(test::ReadFile(elsewhere_ / "trial.sql"));
  const std::vector<std::string> committed = withoutTime(test::ReadFile(elsewhere_ / "real.sql"));
  ASSERT_EQ(sent.size(), committed.size());
  int rolledBack = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == "ROLLBACK" && committed[i] == "COMMIT") {
      ++rolledBack;
    } else {
      ASSERT_EQ(sent[i], committed[i]) << "statement " << i;
    }
  }
  EXPECT_EQ(rolledBack, 2);  // one for each database's file
}

TEST_F(TrialRunTest, WithoutReportNoFileIsWrittenButTheRunLogs) {
  const auto before = Tree(temp_.path());
  ASSERT_EQ(run({"--dry-run"}).status, 0);
  EXPECT_EQ(WithoutRunLogs(Tree(temp_.path())), before);
  ASSERT_EQ(run({}).status, 0);
  auto after = WithoutRunLogs(Tree(temp_.path()));
  auto expected = before;
  EXPECT_NE(after, expected);  // the databases changed
  for (const char* database : {"W/Quintaro/Quintaro.mdb", "W/QuintaroBOLU/QuintaroBOLU.mdb"}) {
    after.erase(database);
    expected.erase(database);
  }
  EXPECT_EQ(after, expected);  // and nothing else
}

TEST_F(TrialRunTest, WarningsGoToStderrOneLineEachAsTheyArise) {
  const test::RunOutcome trial = run({"--dry-run"});
  ASSERT_EQ(trial.status, 0);
  const std::string prefix = "Warnung: W:\\Quintaro\\Quintaro.mdb, tarif.txt, Zeile ";
  EXPECT_EQ(trial.err, prefix +
                           "3: Die Spaltengruppe „XX“ passt zu keiner Kasse; ihre Preise werden nicht eingespielt.\n" +
                           prefix +
                           "8: Die Zeile „GESMAT→AA“ wird nicht beachtet: sie ist weder Kopfzeile (GESAMT, "
                           "MISCH) noch Leistungszeile.\n" +
                           "Warnung: W:\\QuintaroBOLU\\QuintaroBOLU.mdb, tarif.txt, Zeile 3: Die Spaltengruppe „XX“ "
                           "passt zu keiner Kasse; ihre Preise werden nicht eingespielt.\n"
                           "Warnung: W:\\QuintaroBOLU\\QuintaroBOLU.mdb, tarif.txt, Zeile 8: Die Zeile „GESMAT→AA“ "
                           "wird nicht beachtet: sie ist weder Kopfzeile (GESAMT, MISCH) noch Leistungszeile.\n");
  // A real run without a report has them there too.
  EXPECT_EQ(run({}).err, trial.err);
}

TEST_F(TrialRunTest, ThePageSpeaksOfATrialRunAndARealRunNeverOfAFlag) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {{"--dry-run"}, {"<p class=\"meta\">Probelauf vom ", "was ein echter Lauf in den Datenbanken ändern würde."}},
      {{}, {"<p class=\"meta\">Echter Lauf vom "}},
  };
  for (const Case& c : cases) {
    const std::string page = elsewhere_ / "bericht.html";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--report", page});
    ASSERT_EQ(run(args).status, 0);
    const std::string text = test::ReadFile(page);
    for (const std::string& said : c.says) EXPECT_NE(text.find(said), std::string::npos) << said;
    for (const char* flag : {"--dry-run", "--report", "--yes", "--console"}) {
      EXPECT_EQ(text.find(flag), std::string::npos) << flag;
    }
  }
}

TEST_F(TrialRunTest, TheReportIsWrittenAlsoWhenAnErrorEndsTheRun) {
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                  "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n8\t12,5x €\r\n");
  for (const char* name : {"fehler.json", "fehler.html"}) {
    const std::string report = elsewhere_ / name;
    const test::RunOutcome outcome = run({"--report", report});
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    const std::string text = test::ReadFile(report);
    if (text.front() == '{') {
      const json r = json::parse(text);
      // The program's own version, as --version says it.
      EXPECT_EQ("tarifupdate " + r["version"].get<std::string>() + "\n", run({"--version"}).out);
      EXPECT_FALSE(r["trialRun"].get<bool>());
      EXPECT_EQ(r["error"]["number"], 13);
      ASSERT_EQ(r["files"].size(), 1u);
      EXPECT_EQ(r["files"][0]["outcome"], "failed");
      EXPECT_FALSE(r["files"][0]["stored"].get<bool>());
      EXPECT_EQ(r["files"][0]["error"]["line"], 4);
      EXPECT_EQ(r["files"][0]["error"]["number"], 13);
      // What was tried stays listed, under "stored": false as the file's first field.
      EXPECT_NE(text.find("    {\n      \"stored\": false,\n"), std::string::npos) << text;
      ASSERT_EQ(r["files"][0]["tarife"].size(), 1u);
      EXPECT_EQ(r["files"][0]["tarife"][0]["change"], "updated");
    } else {
      EXPECT_NE(text.find("<p class=\"error\">Ein Fehler hat den Lauf beendet: Laufzeitfehler 13: Typen "
                          "unverträglich (tarif.txt, Zeile 4: &quot;12,5x €&quot;)</p>"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("zurückgenommen: Laufzeitfehler 13"), std::string::npos);
      EXPECT_NE(text.find("<td>geändert (nicht gespeichert)</td>"), std::string::npos) << text;
      EXPECT_NE(text.find("<td class=\"n\">1 (nicht gespeichert)</td>"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(test::QueryValue(quintaro(), "SELECT count(*) FROM Tarife"), "4");  // rolled back
}

// Both reports name the version of the program that wrote them, as
// --version says it.
TEST_F(TrialRunTest, TheReportsNameTheProgramsVersion) {
  const std::string said = test::RunToEnd({"--version"}, {}, "", temp_ / "cwd").out;
  ASSERT_EQ(said.rfind("tarifupdate ", 0), 0u) << said;
  const std::string version = said.substr(12, said.find('\n') - 12);
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", "GESAMT\tAA\r\n7\t12,50 €\r\n");
  for (const char* name : {"v.json", "v.html"}) {
    const std::string report = elsewhere_ / name;
    ASSERT_EQ(run({"--report", report}).status, 0);
    const std::string text = test::ReadFile(report);
    if (text.front() == '{')
      EXPECT_EQ(json::parse(text)["version"], version);
    else
      EXPECT_NE(text.find(" · tarifupdate " + version), std::string::npos) << text;
  }
}

TEST_F(TrialRunTest, TheReportSaysWhichFilesWereDeclinedAndWhichChangeNothing) {
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", "GESAMT\tAA\r\n7\t12,50 €\r\n");  // no DATUM
  const std::string report = elsewhere_ / "r.json";
  const test::RunOutcome outcome =
      test::RunToEnd({"--console", "--report", report}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"},
                     "j\no\nn\n", temp_ / "cwd");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const json r = readJson(report);
  ASSERT_EQ(r["files"].size(), 2u);
  EXPECT_EQ(r["files"][0]["outcome"], "committed");
  EXPECT_TRUE(r["files"][0]["stored"].get<bool>());
  EXPECT_TRUE(r["files"][0]["period"].is_null());
  EXPECT_EQ(
      r["files"][0]["warnings"],
      json::parse(
          R"([{"line": null, "kind": "noDatum", "text": "Die Datei hat keine DATUM-Zeile und ändert daher nichts."}])"));
  EXPECT_EQ(r["files"][1]["database"], "W:\\QuintaroBOLU\\QuintaroBOLU.mdb");
  EXPECT_EQ(r["files"][1]["outcome"], "declined");
  EXPECT_FALSE(r["files"][1]["stored"].get<bool>());
}

// A server's sequences are outside every transaction: the report of a trial
// run says that they move all the same; a real run's report has no need to.
TEST_F(TrialRunTest, TheReportOfATrialRunSaysThatServerSequencesMove) {
  const std::string note = "Liegt eine Datenbank auf einem Datenbankserver, rücken dort Sequenzen (die Zähler von "
                           "Identitätsspalten) auch im Probelauf weiter: der Server nimmt sie mit der Transaktion "
                           "nicht zurück.";
  for (const bool trial : {true, false}) {
    SCOPED_TRACE(trial ? "trial run" : "real run");
    std::vector<std::string> args{"--report", elsewhere_ / "r.html"};
    if (trial) args.push_back("--dry-run");
    ASSERT_EQ(run(args).status, 0);
    args[1] = elsewhere_ / "r.json";
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(test::ReadFile(elsewhere_ / "r.html").find(note) != std::string::npos, trial);
    const json r = readJson(elsewhere_ / "r.json");
    EXPECT_EQ(r["trialRunNote"], trial ? json(note) : json(nullptr));
  }
}

TEST_F(TrialRunTest, AReportThatCannotBeWrittenEndsWithStatusOne) {
  const test::RunOutcome outcome = run({"--report", elsewhere_ / "no-such-directory/r.html"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nDer Bericht " + (elsewhere_ / "no-such-directory/r.html") +
                             " konnte nicht geschrieben werden: "),
            std::string::npos)
      << outcome.out;
}

// The trial run on either engine: a database on the server, too, keeps
// every row, while the real run of the same file changes rows.
class TrialRunOnEngines : public ::testing::TestWithParam<test::Engine> {};

TEST_P(TrialRunOnEngines, StoresNothingWhereARealRunChangesRows) {
  test::TempDir temp;
  const std::string db = temp / "W/Quintaro/Quintaro.mdb";
  test::CreatePracticeDatabase(db, PracticeRows(), GetParam());
  test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", TariffFile());
  fs::create_directories(temp / "cwd");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--console", "--yes"});
    return test::RunToEnd(args, {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, "", temp / "cwd");
  };
  const std::vector<std::string> before = test::DumpDatabase(db);
  const test::RunOutcome trial = run({"--dry-run"});
  ASSERT_EQ(trial.status, 0) << trial.out << trial.err;
  EXPECT_EQ(trial.out.rfind("Probelauf: es wird nichts gespeichert\n", 0), 0u) << trial.out;
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(db)), "");
  ASSERT_EQ(run({}).status, 0);
  EXPECT_NE(test::DumpDifference(before, test::DumpDatabase(db)), "");
}

INSTANTIATE_ON_ENGINES(TrialRunOnEngines);

}  // namespace
}  // namespace tu
