// generate: builds a large practice database and a matching tariff file for
// the benchmark.
//
//   generate --schema schema/practice.sql --db OUT.mdb --tariff OUT.txt
//            [--treatments 1000000] [--kassen 200] [--services 400]
//            [--gesamt-groups 30] [--misch-groups 10]
//            [--gesamt-lines 400] [--misch-lines 400]
//            [--today yyyy-mm-dd] [--seed 20240101] [--tarife-index yes|no]
//
// --tarife-index yes adds the index on Tarife(KasseNr, LeistungNr, GiltAb)
// that the practice program's own tariff lookups use; the schema file has
// none. Without it every history statement scans the whole table.
//
// The same options and the same day give the same bytes: one fixed
// pseudo-random sequence, no clock except for "today". The database is
// written in one transaction with prepared inserts; the tariff file is
// Windows-1252 with CR LF line ends, as the practices receive it.

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "db/sqlite/values.h"
#include "os/env.h"

namespace {

// ---- Deterministic randomness ---------------------------------------------

// splitmix64: small, fast and the same on every platform and library, which
// std::uniform_int_distribution is not.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
  int64_t between(int64_t lo, int64_t hi) { return lo + below(hi - lo + 1); }
  // True with probability percent / 100.
  bool percent(int p) { return below(100) < p; }

 private:
  uint64_t state_;
};

// ---- Dates ----------------------------------------------------------------

// The dates, their arithmetic and "today" are the core's (base/dates.h).
using tu::Date;

Date ParseToday(const std::string& text) {
  try {
    return tu::ParseDateText(text);
  } catch (const tu::Error&) {
    throw std::runtime_error("not a date (yyyy-mm-dd): " + text);
  }
}

// ---- Options --------------------------------------------------------------

struct Options {
  std::string schema, db, tariff;
  long treatments = 1000000;
  int kassen = 200;
  int services = 400;
  int gesamtGroups = 30;
  int mischGroups = 10;
  int gesamtLines = 400;
  int mischLines = 400;
  uint64_t seed = 20240101;
  bool tarifeIndex = false;
  Date today = tu::Today();
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "generate: " << problem << "\n"
            << "usage: generate --schema FILE --db FILE --tariff FILE [--treatments N] [--kassen N]\n"
               "                [--services N] [--gesamt-groups N] [--misch-groups N]\n"
               "                [--gesamt-lines N] [--misch-lines N] [--today yyyy-mm-dd] [--seed N]\n"
               "                [--tarife-index yes|no]\n";
  std::exit(2);
}

long Number(const std::string& text, long lo, long hi, const std::string& option) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < lo || value > hi) {
    Usage(option + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--schema") o.schema = value;
    else if (arg == "--db") o.db = value;
    else if (arg == "--tariff") o.tariff = value;
    else if (arg == "--treatments") o.treatments = Number(value, 0, 100000000, arg);
    else if (arg == "--kassen") o.kassen = static_cast<int>(Number(value, 1, 32000, arg));
    // Service numbers are 16-bit; 1..N must stay below 32768.
    else if (arg == "--services") o.services = static_cast<int>(Number(value, 1, 32000, arg));
    else if (arg == "--gesamt-groups") o.gesamtGroups = static_cast<int>(Number(value, 0, 1000, arg));
    else if (arg == "--misch-groups") o.mischGroups = static_cast<int>(Number(value, 0, 1000, arg));
    else if (arg == "--gesamt-lines") o.gesamtLines = static_cast<int>(Number(value, 0, 1000000, arg));
    else if (arg == "--misch-lines") o.mischLines = static_cast<int>(Number(value, 0, 1000000, arg));
    else if (arg == "--seed") o.seed = static_cast<uint64_t>(Number(value, 0, 2147483647, arg));
    else if (arg == "--today") o.today = ParseToday(value);
    else if (arg == "--tarife-index" && (value == "yes" || value == "no")) o.tarifeIndex = value == "yes";
    else Usage("unknown option " + arg);
  }
  if (o.schema.empty() || o.db.empty() || o.tariff.empty()) Usage("--schema, --db and --tariff are required");
  return o;
}

// ---- SQLite helpers -------------------------------------------------------

class Connection {
 public:
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot create " + path + ": " + sqlite3_errmsg(db_));
    }
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A prepared INSERT, re-bound for every row.
class Insert {
 public:
  Insert(Connection& db, const std::string& sql) : db_(db.handle()) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + ": " + sql);
    }
  }
  ~Insert() { sqlite3_finalize(stmt_); }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  Insert& integer(int64_t v) { return check(sqlite3_bind_int64(stmt_, ++column_, v)); }
  Insert& real(double v) { return check(sqlite3_bind_double(stmt_, ++column_, v)); }
  Insert& text(const std::string& v) {
    return check(sqlite3_bind_text(stmt_, ++column_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Insert& null() { return check(sqlite3_bind_null(stmt_, ++column_)); }
  // A money value in ten-thousandths, stored as the engine stores currency.
  Insert& money(int64_t units) {
    const tu::db::sqlite::CurrencyStorage stored = tu::db::sqlite::StoreCurrency(units);
    return stored.whole ? integer(stored.integer) : real(stored.real);
  }

  void run() {
    if (sqlite3_step(stmt_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    column_ = 0;
  }

 private:
  Insert& check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    return *this;
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int column_ = 0;
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- The practice ---------------------------------------------------------

// Abbreviations of Kassen as the practices know them; the rest are numbered.
// "NÖGKK" and "OÖGKK" need the euro-era code page in the tariff file.
const char* const kKnownKassen[] = {"WGKK", "NÖGKK", "OÖGKK", "STGKK", "KGKK", "SGKK", "TGKK", "VGKK",
                                    "BGKK", "BVA",   "SVA",   "SVB",   "VAEB", "KFA",  "KFAG", "KFL"};

std::string KuerzelOf(int kasseNr) {
  constexpr int known = sizeof kKnownKassen / sizeof kKnownKassen[0];
  if (kasseNr <= known) return kKnownKassen[kasseNr - 1];
  return "KK" + std::to_string(kasseNr);
}

// How the database spells it: every fifth numbered Kasse in mixed case, so
// that the comparison in upper case matters.
std::string StoredKuerzel(int kasseNr) {
  std::string k = KuerzelOf(kasseNr);
  if (kasseNr > 16 && kasseNr % 5 == 0) k[1] = 'k';
  return k;
}

// Service numbers 1..N: services below 100 (84 among them) are repriced,
// those from 100 on never are. Low numbers are the everyday services and
// take most treatments.
int ServiceOfTreatment(Random& random, int services) {
  const int common = services < 99 ? services : 99;
  if (random.percent(70) || common == services) return static_cast<int>(random.between(1, common));
  return static_cast<int>(random.between(common + 1, services));
}

struct Period {
  Date from;  // 1st of this month
  Date to;    // 31 December of next year, inclusive
};

Period PeriodAround(Date today) { return Period{Date{today.year, today.month, 1}, Date{today.year + 1, 12, 31}}; }

void FillDatabase(const Options& o, Connection& db) {
  Random random(o.seed);
  const long todayDays = o.today.daysSinceEpoch();
  const long firstDays = Date{o.today.year - 10, o.today.month, o.today.day}.daysSinceEpoch() + 1;
  const Period period = PeriodAround(o.today);

  db.exec(ReadWholeFile(o.schema));
  db.exec("BEGIN");

  {
    Insert setting(db, "INSERT INTO Einstellungen (Einstellung, Wert) VALUES (?, ?)");
    setting.text("Laufnummer").text("48213").run();
    setting.text("Praxis").text("Gruppenpraxis Benchmark").run();
    setting.text("Version").text("7.2").run();
  }

  {
    Insert kasse(db, "INSERT INTO Kassen (KasseNr, Kuerzel, Name, Selected) VALUES (?, ?, ?, ?)");
    for (int k = 1; k <= o.kassen; ++k) {
      kasse.integer(k).text(StoredKuerzel(k)).text("Krankenkasse " + KuerzelOf(k)).integer(random.percent(10)).run();
    }
  }

  {
    Insert leistung(db, "INSERT INTO Leistungen (LeistungNr, Bezeichnung) VALUES (?, ?)");
    for (int s = 1; s <= o.services; ++s) leistung.integer(s).text("Leistung " + std::to_string(s)).run();
  }

  // Three history rows per Kasse and service: an old schilling row, a row
  // from the euro changeover (partly still marked schilling, partly without
  // currency) and a third one that is older than, equal to or later than the
  // start of the tariff file's period.
  {
    Insert tarif(db,
                 "INSERT INTO Tarife (KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, "
                 "MischLeistung, Währung) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string periodStart = period.from.iso();
    const std::string later = Date{period.from.year + 1, 1, 1}.iso();
    for (int k = 1; k <= o.kassen; ++k) {
      for (int s = 1; s <= o.services; ++s) {
        const int64_t price = random.between(50, 20000) * 100;  // 5.00 .. 2000.00
        const bool misch = random.percent(25);
        const int64_t privat = misch ? price / 4 : 0;
        auto currency = [&](int atsPercent) {
          const int64_t r = random.below(100);
          if (r < atsPercent) return std::string("ATS");
          if (r < atsPercent + 5) return std::string("");
          if (r < atsPercent + 10) return std::string("NULL");
          return std::string("EUR");
        };
        auto add = [&](const std::string& giltAb, int64_t kassePreis, int64_t aufschlag, const std::string& w) {
          tarif.integer(k).integer(s).text(giltAb).money(kassePreis).money(privat).money(aufschlag).integer(misch);
          if (w == "NULL") tarif.null(); else tarif.text(w);
          tarif.run();
        };
        add("1995-01-01", price * 13, random.between(0, 50) * 10000, currency(80));
        add("2002-01-01", price - price / 10, random.between(0, 400) * 100, currency(30));
        const int64_t r = random.below(100);
        const std::string third = r < 20 ? periodStart : r < 35 ? later : Date{2018 + static_cast<int>(random.below(4)), 1, 1}.iso();
        add(third, price, random.between(0, 400) * 100, currency(0));
      }
    }
  }

  const int patients = static_cast<int>(o.treatments / 20 + 10);
  std::vector<int> kasseOfPatient(static_cast<size_t>(patients) + 1);
  {
    Insert patient(db, "INSERT INTO Patienten (PatientNr, Name, KasseNr, FlagGelöscht) VALUES (?, ?, ?, ?)");
    for (int p = 1; p <= patients; ++p) {
      kasseOfPatient[static_cast<size_t>(p)] = static_cast<int>(random.between(1, o.kassen));
      patient.integer(p).text("Patient " + std::to_string(p)).integer(kasseOfPatient[static_cast<size_t>(p)])
          .integer(random.percent(2)).run();
    }
  }

  {
    Insert waiting(db, "INSERT INTO Wartezimmer (PatientNr, Ankunft, Gelöscht) VALUES (?, ?, ?)");
    for (int w = 0; w < 200; ++w) {
      const Date d = Date::FromDaysSinceEpoch(todayDays - random.below(30));
      char time[16];
      std::snprintf(time, sizeof time, " %02d:%02d:00", static_cast<int>(random.between(7, 18)),
                    static_cast<int>(random.below(60)));
      waiting.integer(random.between(1, patients)).text(d.iso() + time).integer(random.percent(40)).run();
    }
  }

  // Treatments over the ten years up to today. Older treatments are mostly
  // billed already; those of the last three months mostly not.
  {
    Insert treatment(db,
                     "INSERT INTO Behandlungen (BehandlungNr, PatientNr, KasseNr, LeistungNr, LeistungsArt, Datum, "
                     "GesamtPreis, KassenPreis, PrivatAufschlag, DoppelterTarif, AbzurechnenKasse, "
                     "AbgerechnetKasse, FlagGelöscht, Währung) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (long b = 1; b <= o.treatments; ++b) {
      const int patient = static_cast<int>(random.between(1, patients));
      const int kasse = random.percent(90) ? kasseOfPatient[static_cast<size_t>(patient)]
                                           : static_cast<int>(random.between(1, o.kassen));
      const int service = ServiceOfTreatment(random, o.services);
      const int64_t kindDraw = random.below(100);
      const int kind = kindDraw < 70 ? 0 : kindDraw < 85 ? 1 : 2;
      const long days = random.between(firstDays, todayDays);
      const bool recent = todayDays - days < 92;
      const int64_t aufschlag = random.percent(15) ? random.between(1, 40) * 2500 : 0;
      const bool doppelt = random.percent(5);
      const int64_t kassenPreis = random.between(50, 20000) * 100 * (doppelt ? 2 : 1);
      const int64_t wDraw = random.below(100);
      treatment.integer(b)
          .integer(patient)
          .integer(kasse)
          .integer(service)
          .integer(kind)
          .text(Date::FromDaysSinceEpoch(days).iso())
          .money(kassenPreis + aufschlag)
          .money(kassenPreis)
          .money(aufschlag)
          .integer(doppelt)
          .integer(random.percent(92))
          .integer(random.percent(recent ? 10 : 96))
          .integer(random.percent(2));
      if (wDraw < 3) treatment.null(); else if (wDraw < 6) treatment.text(""); else treatment.text("EUR");
      treatment.run();
    }
  }

  if (o.tarifeIndex) db.exec("CREATE INDEX \"Tarife.KasseLeistung\" ON Tarife (KasseNr, LeistungNr, GiltAb)");
  db.exec("COMMIT");
}

// ---- The tariff file ------------------------------------------------------

// Windows-1252 for the few characters that occur: Ä Ö Ü ä ö ü ß and €.
std::string ToCp1252(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == 0xC3 && i + 1 < utf8.size()) {
      out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);  // U+00C0..U+00FF
    } else if (utf8.substr(i, 3) == "\xE2\x82\xAC") {
      out += '\x80';
      i += 2;
    } else {
      throw std::runtime_error("no Windows-1252 form for the text: " + std::string(utf8));
    }
  }
  return out;
}

// "1.234,56 €" and the like; schilling amounts have no euro sign.
std::string AmountText(int64_t cents, bool euro) {
  const int64_t whole = cents / 100;
  char text[48];
  if (whole >= 1000) {
    std::snprintf(text, sizeof text, "%lld.%03lld,%02d", static_cast<long long>(whole / 1000),
                  static_cast<long long>(whole % 1000), static_cast<int>(cents % 100));
  } else {
    std::snprintf(text, sizeof text, "%lld,%02d", static_cast<long long>(whole), static_cast<int>(cents % 100));
  }
  return std::string(text) + (euro ? " €" : "");
}

// Column groups of one to five Kassen, some with an abbreviation that
// matches no Kasse, a few matching none at all. `next` walks through the
// Kassen so that the headers together name each Kasse at most once. A file
// names about 80 of 200 Kassen: each Kasse named costs one repricing
// statement per service line, which visits every treatment of the service.
std::vector<std::string> MakeGroups(Random& random, int count, int& next, int last) {
  std::vector<std::string> groups;
  for (int g = 0; g < count; ++g) {
    std::string group;
    auto add = [&](const std::string& abbreviation) { group += (group.empty() ? "" : ",") + abbreviation; };
    if (g % 10 == 7 || next > last) {
      add("ALT" + std::to_string(g));  // a Kasse the practice does not have
    } else {
      const int size = g % 4 == 0 ? static_cast<int>(random.between(3, 5)) : static_cast<int>(random.between(1, 2));
      for (int i = 0; i < size && next <= last; ++i) add(KuerzelOf(next++));
      if (g % 6 == 5) add("ALT" + std::to_string(g));
    }
    groups.push_back(group);
  }
  return groups;
}

void WriteTariffFile(const Options& o) {
  Random random(o.seed ^ 0x7461726966ULL);
  const Period period = PeriodAround(o.today);
  const char* const months[] = {"Jänner", "Februar", "März",      "April",   "Mai",      "Juni",
                                "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  std::string text;
  auto line = [&](const std::string& utf8) { text += ToCp1252(utf8) + "\r\n"; };

  line("Tarifupdate " + std::string(months[period.from.month - 1]) + " " + std::to_string(period.from.year));
  line("Gültig für alle Kassen laut Vertrag");
  line("DATUM\t" + std::to_string(period.from.day) + "." + std::to_string(period.from.month) + "." +
       std::to_string(period.from.year) + "\t" + std::to_string(period.to.day) + "." +
       std::to_string(period.to.month) + "." + std::to_string(period.to.year));
  line("");

  // GESAMT groups draw from the first three quarters of the Kassen, MISCH
  // groups from the rest; Kassen left over are named by no group.
  int next = 1;
  const int gesamtLast = o.kassen * 3 / 4;
  const std::vector<std::string> gesamt = MakeGroups(random, o.gesamtGroups, next, gesamtLast);
  next = gesamtLast + 1;
  const std::vector<std::string> misch = MakeGroups(random, o.mischGroups, next, o.kassen);

  auto serviceOfLine = [&](int i) { return i % o.services + 1; };
  auto price = [&]() { return random.between(300, 250000); };  // 3,00 .. 2.500,00

  if (!gesamt.empty()) {
    std::string header = "GESAMT";
    for (const std::string& g : gesamt) header += "\t" + g;
    line(header);
    for (int i = 0; i < o.gesamtLines; ++i) {
      std::string l = std::to_string(serviceOfLine(i));
      for (size_t g = 0; g < gesamt.size(); ++g) {
        const bool euro = !random.percent(3);
        const int64_t cents = price();
        l += '\t';
        l += AmountText(euro ? cents : cents * 13, euro);
      }
      line(l);
      if (i % 100 == 99) line("Zwischensumme\tohne Bedeutung");
    }
  }
  line("");
  if (!misch.empty()) {
    std::string header = "MISCH";
    for (const std::string& g : misch) header += "\t" + g + "\t";
    line(header);
    for (int i = 0; i < o.mischLines; ++i) {
      std::string l = std::to_string(serviceOfLine(i));
      for (size_t g = 0; g < misch.size(); ++g) {
        const int64_t full = price();
        l += '\t';
        l += AmountText(full, true);
        l += '\t';
        l += AmountText(full / 5, true);
      }
      line(l);
    }
  }
  line("Ende der Tarifliste");

  std::ofstream out(o.tariff, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + o.tariff);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    std::remove(options.db.c_str());
    {
      Connection db(options.db);
      FillDatabase(options, db);
    }
    WriteTariffFile(options);
    std::cout << "generate: " << options.db << " (" << options.treatments << " Behandlungen, " << options.kassen
              << " Kassen, " << options.services << " Leistungen), " << options.tariff << " ("
              << options.gesamtLines << " GESAMT and " << options.mischLines << " MISCH lines), today "
              << options.today.iso() << (options.tarifeIndex ? ", index on Tarife" : "") << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "generate: " << error.what() << "\n";
    return 1;
  }
}
