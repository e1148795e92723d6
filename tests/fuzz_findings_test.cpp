// Inputs that the fuzz targets (fuzz/) found to go wrong, kept as cases on
// the real engine once fixed.
#include <gtest/gtest.h>

#include "db/database.h"
#include "tests/test_support.h"

namespace tu {
namespace {

// Jet needs no blanks around the "*" of a result set's text.
TEST(FuzzFindings, ResultSetTextsWithoutBlanksAroundTheStar) {
  test::TempDir temp;
  const std::string path = temp / "Quintaro.mdb";
  test::CreatePracticeDatabase(path, "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');");
  auto db = db::Database::Open(path);
  for (const char* sql : {"SELECT*FROM Kassen WHERE KasseNr=2", "SELECT* FROM Kassen WHERE KasseNr=2",
                          "SELECT *FROM Kassen WHERE KasseNr=2"}) {
    SCOPED_TRACE(sql);
    auto rows = db->openResultSet(sql);
    ASSERT_FALSE(rows->atEnd());
    EXPECT_EQ(rows->field("Kuerzel").text(), "BB");
    rows->moveNext();
    EXPECT_TRUE(rows->atEnd());
  }
}

}  // namespace
}  // namespace tu
