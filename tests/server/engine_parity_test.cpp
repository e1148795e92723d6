// The engines held to one another: generated practice databases and tariff
// files, each imported by the program on every engine of kEngines, must
// leave the same rows, show the same console output and write the same
// report as on the first engine. On each engine the run answered Ja and
// then taken back with --undo --yes leaves the tables it restores as a run
// answered Nein.
//
// The generator draws from what tells engines apart: ties in GiltAb, Kasse 0
// and negative Kassen, abbreviations with ß, ligatures, dotless i, umlauts
// and blanks, schilling rows of every Kasse, periods that touch today or
// end on 31.12.9999, amounts near the largest one stored and near the
// currency limit, services 84 and from
// 100 on, MISCH groups. Each run draws from a fresh seed, printed with every
// difference; TARIFUPDATE_PARITY_SEED=<seed> draws the same cases again,
// TARIFUPDATE_PARITY_CASES sets how many a run has (in all shards).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/server/pg_cluster.h"
#include "tests/test_support.h"
#include "tools/practice_copy.h"

namespace tu {
namespace {

// The cases of a run are dealt to this many tests, which ctest runs side by
// side, each with a server of its own.
constexpr int kShards = 8;
constexpr int kDefaultCases = 320;

uint64_t SeedOfRun() {
  if (const char* given = std::getenv("TARIFUPDATE_PARITY_SEED")) return std::strtoull(given, nullptr, 10);
  return std::random_device{}() * 4294967296ull + std::random_device{}();
}

int CasesOfRun() {
  if (const char* given = std::getenv("TARIFUPDATE_PARITY_CASES")) return std::max(1, std::atoi(given));
  return kDefaultCases;
}

// One generated case: the rows of a practice database (SQLite's SQL, after
// the schema) and a tariff file.
struct ParityCase {
  std::string rows;
  std::string file;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  ParityCase next() {
    ParityCase c;
    kassen_.clear();
    // One after the other: the later parts draw from the Kassen.
    c.rows = kassen();
    c.rows += tarife();
    c.rows += treatments();
    c.rows += housekeeping();
    c.file = tariffFile();
    return c;
  }

 private:
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
  }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return between(1, 100) <= percent; }

  static std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  std::string iso(const Date& date) const { return Quoted(date.iso()); }

  struct Kasse {
    int nr;
    std::string kuerzel;
  };

  std::string kassen() {
    static const std::vector<int> numbers = {0, -5, -1, 1, 2, 3, 7, 12, 300};
    static const std::vector<std::string> kuerzel = {"AA", "bb",    "Groß", "GROSS", "straße", "ﬁx", "ıy",
                                                     "ǆz", "Ärzte", "ÖGK",  "a b",   " CC",    "Ω",  "bva"};
    std::vector<int> chosen = numbers;
    std::shuffle(chosen.begin(), chosen.end(), random_);
    chosen.resize(static_cast<size_t>(between(2, 6)));
    std::string sql;
    for (int nr : chosen) {
      kassen_.push_back(Kasse{nr, pick(kuerzel)});
      sql += "INSERT INTO Kassen (KasseNr, Kuerzel, Selected) VALUES (" + std::to_string(nr) + ", " +
             Quoted(kassen_.back().kuerzel) + ", " + (chance(20) ? "1" : "0") + ");";
    }
    return sql;
  }

  int kasseNr() { return chance(85) ? pick(kassen_).nr : 99; }
  int service() { return pick(std::vector<int>{7, 7, 8, 84, 100, 150}); }
  std::string money() {
    // Now and then an amount near the largest one stored, either way; as
    // schilling, its conversion too.
    if (chance(8)) return pick(std::vector<std::string>{"9999999.9999", "-9999999.9999", "9999999.5", "8765432.1987"});
    return pick(std::vector<std::string>{"0", "1", "10", "12.5", "13.7603", "0.7267", "137.603", "NULL"});
  }

  std::string tarife() {
    const int year = Today().year;
    const std::vector<std::string> dates = {"NULL",       iso(Date{year - 1, 1, 1}), iso(Date{year, 1, 1}),
                                            iso(Today()), iso(Date{year + 1, 1, 1}), "'2005-01-01'"};
    std::string sql;
    for (int i = between(0, 8); i > 0; --i) {
      sql += "INSERT INTO Tarife VALUES (" + std::to_string(kasseNr()) + ", " + std::to_string(service()) + ", " +
             pick(dates) + ", " + money() + ", " + money() + ", " + money() + ", " + (chance(30) ? "1" : "0") + ", " +
             pick(std::vector<std::string>{"'ATS'", "'ATS'", "'EUR'", "''", "NULL", "'ats'", "'Eur'"}) + ");";
    }
    return sql;
  }

  std::string treatments() {
    const int year = Today().year;
    const std::vector<std::string> dates = {
        iso(Date{year, 1, 15}), iso(Date{year, 6, 30}),      iso(Date{year, 12, 31}), iso(Date{year + 1, 1, 1}),
        iso(Today()),           iso(Date{year - 1, 11, 15}), "'9999-12-31'",          "NULL"};
    std::string sql;
    for (int i = between(0, 8); i > 0; --i) {
      // Near the largest amount stored some prices of the file overflow the
      // total and others do not; at the currency limit every one does.
      const std::string surcharge =
          chance(10) ? pick(std::vector<std::string>{"9999987.4999", "9999959.9999", "-9999999.9999", "9999999.9999",
                                                     "922337203685477"})
                     : pick(std::vector<std::string>{"0", "0", "1.5", "2"});
      sql +=
          "INSERT INTO Behandlungen (KasseNr, LeistungNr, LeistungsArt, Datum, GesamtPreis, KassenPreis,"
          " PrivatAufschlag, DoppelterTarif, AbzurechnenKasse, AbgerechnetKasse, FlagGelöscht, Währung) VALUES (" +
          std::to_string(kasseNr()) + ", " + std::to_string(service()) + ", " + std::to_string(between(0, 2)) + ", " +
          pick(dates) + ", 1, 1, " + surcharge + ", " + (chance(30) ? "1" : "0") + ", " + (chance(85) ? "1" : "0") +
          ", " + (chance(15) ? "1" : "0") + ", " + (chance(10) ? "1" : "0") + ", 'ATS');";
    }
    return sql;
  }

  std::string housekeeping() {
    std::string sql;
    if (chance(50)) sql += "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('Praxis', 'Dr. Muster');";
    if (chance(50))
      sql += "INSERT INTO Patienten (Name, KasseNr, FlagGelöscht) VALUES ('Meier', 1, 1), ('Huber', 2, 0);";
    if (chance(50)) sql += "INSERT INTO Wartezimmer VALUES (1, '2026-03-01 10:15', 1), (2, '2026-03-01 10:30', 0);";
    return sql;
  }

  std::string day(const Date& date) const {
    return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
  }

  std::string period() {
    const Date today = Today();
    const int year = today.year;
    const std::vector<std::pair<Date, Date>> periods = {
        {Date{year, 1, 1}, Date{year, 12, 31}},  {today.addDays(-30), today},
        {today.addDays(-30), today.addDays(-1)}, {today, today.addDays(30)},
        {today.addDays(1), today.addDays(30)},   {Date{year, 1, 1}, Date{9999, 12, 31}},
        {Date{year, 2, 1}, Date{year, 12, 31}},  {Date{2010, 1, 1}, Date{2010, 12, 31}},
        {Date{year, 12, 31}, Date{year, 1, 1}},
    };
    const auto& [from, to] = pick(periods);
    return "DATUM\t" + day(from) + "\t" + day(to) + "\r\n";
  }

  // A group of the header: one or two abbreviations, as a file writes them.
  std::string group() {
    auto abbreviation = [&] {
      if (chance(10)) return std::string("XX");
      std::string kuerzel = pick(kassen_).kuerzel;
      if (chance(30)) kuerzel = kuerzel == "Groß" ? "GROß" : kuerzel == "straße" ? "STRASSE" : kuerzel;
      return kuerzel;
    };
    std::string text = abbreviation();
    if (chance(40)) text += "," + abbreviation();
    return text;
  }

  std::string amount(bool gesamt) {
    if (chance(2)) return "1x €";
    // Near the largest amount stored, in every kind of group: twice the
    // price, or the price itself, or the price with a surcharge, is beyond
    // it, or just not. Near the currency limit the amount overflows at once.
    if (chance(4)) {
      return pick(std::vector<std::string>{"9.999.999,99 €", "4.999.999,99 €", "5.000.000 €", "9.999.987,50 €",
                                           "137.602.999", "500.000.000.000.000 €", "922.337.203.685.477,59 €"});
    }
    if (gesamt && chance(4)) return "214.748,36 €";
    // None below the fraction of the currency limit (0,5807), so that a
    // surcharge at the limit overflows with each of them.
    return pick(
        std::vector<std::string>{"12,50 €", "10 €", "172", "0,65 €", "1.234,56 €", "12.50 €", "40,00 €", "12,- €"});
  }

  std::string tariffFile() {
    std::string file = chance(15) ? "Tarife der Kassen\r\n" : "";
    file += period();
    for (int headers = between(1, 2); headers > 0; --headers) {
      const bool gesamt = chance(60);
      const int groups = between(1, 3);
      file += gesamt ? "GESAMT" : "MISCH";
      for (int g = 0; g < groups; ++g) file += "\t" + group() + (gesamt ? "" : "\t");
      if (!gesamt) file.pop_back();
      file += "\r\n";
      for (int lines = between(1, 3); lines > 0; --lines) {
        file += std::to_string(service());
        for (int g = 0; g < groups * (gesamt ? 1 : 2); ++g) file += "\t" + amount(gesamt);
        file += "\r\n";
      }
    }
    return file;
  }

  std::mt19937_64 random_;
  std::vector<Kasse> kassen_;
};

// What one engine made of a case.
struct Result {
  std::string status, out, err, report;
  std::vector<std::string> rows;
  // Tarife, TarifeAlt, Kassen and Behandlungen after a run answered Nein,
  // and after the run answered Ja was taken back with --undo --yes.
  std::vector<std::string> declined, undone;
};

// The rows of the tables that taking a file back restores.
std::vector<std::string> RestoredTables(const std::vector<std::string>& rows) {
  std::vector<std::string> kept;
  for (const std::string& row : rows) {
    const std::string table = row.substr(0, row.find_first_of(" :"));
    if (table == "TARIFE" || table == "TARIFEALT" || table == "KASSEN" || table == "BEHANDLUNGEN") kept.push_back(row);
  }
  return kept;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The report without the minute the run began.
std::string WithoutStart(const std::string& report) {
  std::string out;
  for (const std::string& line : Lines(report)) {
    if (line.find("\"started\": ") == std::string::npos) out += line + "\n";
  }
  return out;
}

Result RunOn(test::Engine engine, const ParityCase& c) {
  test::TempDir temp;
  const std::string path = temp / "W/Quintaro/Quintaro.mdb";
  test::CreatePracticeDatabase(path, c.rows, engine);
  test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", c.file);
  std::filesystem::create_directories(temp.path() / "cwd");
  const std::string report = temp / "bericht.json";
  const std::vector<std::string> env = {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"};
  const std::string conninfo = test::ConnectionOf(path);
  // The program's list of stored files without the second each was stored.
  auto rows = [&] {
    std::vector<std::string> all =
        conninfo.empty() ? tools::SqliteRows(test::SqliteFileOf(path)) : tools::ServerRows(conninfo);
    for (std::string& row : all) {
      if (row.rfind("TARIFUPDATE: ", 0) != 0) continue;
      const size_t time = row.find('|', row.find('|') + 1) + 1;
      row.replace(time, row.find('|', time) - time, "<Zeit>");
    }
    return all;
  };
  Result result;
  test::RunToEnd({"--console"}, env, "n\n", temp / "cwd");
  result.declined = RestoredTables(rows());
  const test::RunOutcome run = test::RunToEnd({"--console", "--yes", "--report", report}, env, "", temp / "cwd");
  result.status = run.timedOut ? "timed out" : std::to_string(run.status);
  result.out = Replaced(run.out, temp.path().string(), "<temp>");
  result.err = Replaced(run.err, temp.path().string(), "<temp>");
  if (std::filesystem::exists(report)) result.report = WithoutStart(test::ReadFile(report));
  result.rows = rows();
  test::RunToEnd({"--console", "--undo", "--yes"}, env, "", temp / "cwd");
  result.undone = RestoredTables(rows());
  if (!conninfo.empty()) {
    // The case's server database goes with the case, also while the
    // program's session is still on its way out.
    test::TestServer().exec("DROP DATABASE " + test::DatabaseOf(conninfo) + " WITH (FORCE)");
  }
  return result;
}

// The lines of both side by side, "≠" where they differ, as far as the last
// difference and a few lines on.
std::string SideBySide(const std::string& what, const std::vector<std::string>& left,
                       const std::vector<std::string>& right, const std::string& leftName,
                       const std::string& rightName) {
  constexpr size_t kWidth = 70;
  auto cell = [&](const std::vector<std::string>& lines, size_t i) {
    std::string text = i < lines.size() ? lines[i] : "";
    size_t characters = 0, cut = text.size();
    for (size_t k = 0; k < text.size(); ++k) {
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80 && ++characters > kWidth) {
        cut = k;
        break;
      }
    }
    text.resize(cut);
    characters = 0;
    for (char ch : text) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return text + std::string(kWidth > characters ? kWidth - characters : 0, ' ');
  };
  const size_t count = std::max(left.size(), right.size());
  size_t last = 0;
  for (size_t i = 0; i < count; ++i) {
    if ((i < left.size() ? left[i] : "\x01") != (i < right.size() ? right[i] : "\x01")) last = i;
  }
  std::string out = what + ":\n  " + cell({leftName}, 0) + "   " + rightName + "\n";
  for (size_t i = 0; i < std::min(count, last + 4); ++i) {
    const bool same = i < left.size() && i < right.size() && left[i] == right[i];
    const std::string l = i < left.size() ? left[i] : "", r = i < right.size() ? right[i] : "";
    if (!same && l.size() > kWidth) {
      // Too long to stand beside each other: one under the other, whole.
      out += "≠ " + leftName + ": " + l + "\n  " + rightName + ": " + r + "\n";
    } else {
      out += (same ? "  " : "≠ ") + cell(left, i) + " | " + r + "\n";
    }
  }
  return out;
}

class EngineParity : public ::testing::TestWithParam<int> {};

TEST_P(EngineParity, GeneratedPracticesGiveTheSameResultOnEveryEngine) {
  const int shard = GetParam();
  const uint64_t seed = SeedOfRun();
  const int cases = CasesOfRun();
  std::cout << "seed " << seed << ", shard " << shard << " of " << kShards << ", cases " << cases << std::endl;
  RecordProperty("seed", std::to_string(seed));
  Generator generator(seed);
  int compared = 0;
  for (int n = 0; n < cases; ++n) {
    const ParityCase c = generator.next();  // every shard draws every case, so that a seed names them all
    if (n % kShards != shard) continue;
    const Result first = RunOn(test::kEngines[0], c);
    EXPECT_TRUE(first.undone == first.declined)
        << "case " << n << " of TARIFUPDATE_PARITY_SEED=" << seed << ": Ja and --undo against Nein on "
        << test::NameOf(test::kEngines[0]) << "\n"
        << SideBySide("rows", first.declined, first.undone, "Nein", "--undo") << "rows:\n"
        << Replaced(c.rows, ";", ";\n") << "tariff file:\n"
        << Replaced(c.file, "\r\n", "\n");
    for (size_t e = 1; e < std::size(test::kEngines); ++e) {
      const test::Engine engine = test::kEngines[e];
      const Result other = RunOn(engine, c);
      const std::string a = test::NameOf(test::kEngines[0]), b = test::NameOf(engine);
      std::string differences;
      if (first.status != other.status) differences += "exit status: " + first.status + " | " + other.status + "\n";
      if (first.rows != other.rows) differences += SideBySide("rows", first.rows, other.rows, a, b);
      if (other.undone != other.declined)
        differences += SideBySide("Ja and --undo against Nein on " + b, other.declined, other.undone, "Nein", "--undo");
      if (first.out != other.out) differences += SideBySide("stdout", Lines(first.out), Lines(other.out), a, b);
      if (first.err != other.err) differences += SideBySide("stderr", Lines(first.err), Lines(other.err), a, b);
      if (first.report != other.report)
        differences += SideBySide("report", Lines(first.report), Lines(other.report), a, b);
      EXPECT_TRUE(differences.empty()) << "case " << n << " of TARIFUPDATE_PARITY_SEED=" << seed << " (shard " << shard
                                       << "), " << a << " against " << b << "\n"
                                       << differences << "rows:\n"
                                       << Replaced(c.rows, ";", ";\n") << "tariff file:\n"
                                       << Replaced(c.file, "\r\n", "\n");
    }
    ++compared;
  }
  std::cout << compared << " cases compared" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Shards, EngineParity, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tu
