// The indexes created for one file's statements: the import's result is the
// same with and without them, and the schema is left as it was.
#include "import/selection_indexes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "import/import_tariffs.h"
#include "import/reader.h"
#include "os/env.h"
#include "os/text_file.h"
#include "tests/test_support.h"

namespace tu {
namespace {

// A practice of some size, the same every time: 30 Kassen, 40 services with
// history rows partly in schilling, 6,000 treatments over two years.
std::string GeneratedRows() {
  uint32_t seed = 12345;
  auto next = [&](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  const int year = Today().year;
  std::string sql = "BEGIN;";
  for (int k = 1; k <= 30; ++k)
    sql += "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (" + std::to_string(k) + ", 'K" + std::to_string(k) + "');";
  for (int l = 1; l <= 40; ++l) {
    const int service = l == 40 ? 84 : l;
    for (int k = 1; k <= 30; ++k) {
      sql += "INSERT INTO Tarife VALUES (" + std::to_string(k) + "," + std::to_string(service) + ",'2005-01-01'," +
             std::to_string(next(100)) + ",0," + std::to_string(next(50)) + ",0," +
             (next(3) == 0 ? "'ATS'" : "'EUR'") + ");";
    }
  }
  for (int t = 0; t < 6000; ++t) {
    const Date datum = Date{year - 1, 1, 1}.addDays(next(730));
    sql += "INSERT INTO Behandlungen (KasseNr, LeistungNr, LeistungsArt, Datum, GesamtPreis, KassenPreis, "
           "PrivatAufschlag, DoppelterTarif, AbgerechnetKasse) VALUES (" +
           std::to_string(1 + next(30)) + "," + std::to_string(1 + next(41)) + "," + std::to_string(next(3)) + ",'" +
           datum.iso() + "',1,1," + std::to_string(next(3)) + "," + std::to_string(next(4) == 0) + "," +
           std::to_string(next(5) == 0) + ");";
  }
  return sql + "COMMIT;";
}

std::string TariffText() {
  const int year = Today().year;
  std::string text = "DATUM\t1.1." + std::to_string(year) + "\t31.12." + std::to_string(year) + "\r\nGESAMT";
  for (int k = 1; k <= 25; k += 2) text += "\tK" + std::to_string(k) + ",K" + std::to_string(k + 1);
  text += "\r\n";
  for (int l = 1; l <= 40; ++l) {
    text += std::to_string(l == 40 ? 84 : l);
    for (int g = 0; g < 13; ++g) text += "\t" + std::to_string(10 + l) + "," + std::to_string(g) + "5 €";
    text += "\r\n";
  }
  return text + "MISCH\tK27\t\tK28\r\n7\t40,00 €\t10,00 €\t38,00 €\t9,50 €\r\n";
}

// Imports the file as ImportTariffs does, with or without the indexes.
void Import(const std::string& path, bool withIndexes) {
  auto db = db::Database::Open(path);
  test::ScriptedUi ui;
  ReaderState state;
  TextFile file = TextFile::FromBytes(TariffText(), "tarif.txt");
  db->beginTrans();
  PrepareDatabase(*db);
  if (withIndexes) {
    SelectionIndexes indexes(*db);
    ReadTariffFile(*db, file, state, ui);
    indexes.drop();
  } else {
    ReadTariffFile(*db, file, state, ui);
  }
  db->commitTrans();
  db->close();
}

TEST(SelectionIndexes, TheImportLeavesTheSameDatabaseWithAndWithoutThem) {
  test::TempDir dir;
  const std::string plain = dir / "plain.mdb", indexed = dir / "indexed.mdb";
  test::CreatePracticeDatabase(plain, GeneratedRows());
  std::filesystem::copy_file(plain, indexed);
  const auto before = test::DumpDatabase(plain);
  Import(plain, false);
  Import(indexed, true);
  const auto after = test::DumpDatabase(indexed);
  EXPECT_NE(after, before);  // the file did change prices
  EXPECT_EQ(after, test::DumpDatabase(plain));
}

TEST(SelectionIndexes, AreCreatedOnlyWhereMissingAndExistingOnesStay) {
  test::TempDir dir;
  const std::string path = dir / "praxis.mdb";
  test::CreatePracticeDatabase(path, "CREATE INDEX Eigen ON Tarife(KASSENR, leistungnr, GiltAb);");
  auto db = db::Database::Open(path);
  db->beginTrans();
  SelectionIndexes indexes(*db);
  EXPECT_TRUE(db->hasIndexOn("Behandlungen", {"KasseNr", "LeistungNr"}));
  indexes.drop();
  EXPECT_FALSE(db->hasIndexOn("Behandlungen", {"KasseNr", "LeistungNr"}));
  EXPECT_TRUE(db->hasIndexOn("Tarife", {"KasseNr", "LeistungNr"}));
  db->commitTrans();
  db->close();
  EXPECT_EQ(test::Query(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            std::vector<std::string>{"Eigen"});
}

}  // namespace
}  // namespace tu
