/*
 * Checks that WorkNames passes each box on to the Ui it wraps and reports "database | file" to it
 * when the import asks about a file. The first test feeds it single boxes against one database,
 * the second runs the whole sequence over two databases and compares the names reported.
 */
#include "app/work_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/dates.h"
#include "tests/test_support.h"

namespace tu {
namespace {

// Builds the import's question with its stray closing parenthesis, which is part of the fixed text
// after the database path.
std::string Question(const std::string& file, const std::string& dbPath) {
  return "Möchten Sie die Tarife " + file + " in die Datenbank " + dbPath + " einspielen)?";
}

TEST(WorkNames, NamesDatabaseAndFileWhenTheImportAsksAboutTheFile) {
  const std::string db = "W:\\QuintaroBOLU\\QuintaroBOLU.mdb";
  struct Case {
    std::string text;
    Icon icon;
    Buttons buttons;
    std::vector<std::string> works;
  };
  const Case cases[] = {
      {Question("tarif2026.txt", db), Icon::question, Buttons::yesNo, {"QuintaroBOLU.mdb | tarif2026.txt"}},
      // The file's name is what stands between the fixed parts, whatever it holds.
      {Question("tarif in die Datenbank X einspielen)?.txt", db), Icon::question, Buttons::yesNo,
       {"QuintaroBOLU.mdb | tarif in die Datenbank X einspielen)?.txt"}},
      // Not the question about this database's file.
      {Question("tarif2026.txt", "W:\\Quintaro\\Quintaro.mdb"), Icon::question, Buttons::yesNo, {}},
      {Question("tarif2026.txt", db), Icon::critical, Buttons::okCancel, {}},
      {"Fertig!", Icon::none, Buttons::ok, {}},
      {Question("", db), Icon::question, Buttons::yesNo, {}},
  };
  for (const Case& c : cases) {
    // A fresh inner Ui for each case, so that works and boxes hold what this one box caused. The
    // scripted no must come back through WorkNames, which shows that the answer is the inner one.
    test::ScriptedUi inner;
    inner.answers = {Answer::no};
    WorkNames names(inner);
    // The database is announced before the box: a question naming another path, as in the third
    // case, must report nothing.
    names.startDatabase(db);
    EXPECT_EQ(names.messageBox(c.text, c.icon, c.buttons), Answer::no) << c.text;
    EXPECT_EQ(inner.works, c.works) << c.text;
    ASSERT_EQ(inner.boxes.size(), 1u);
    EXPECT_EQ(inner.boxes[0].text, c.text);  // the box itself is passed on unchanged
  }
}

TEST(WorkNames, TheRunNamesEachDatabaseAndFileItReads) {
  test::TempDir temp;
  // The tariff's period spans the current year, so the file covers the day of the run whenever the
  // test runs.
  const std::string y = std::to_string(Today().year);
  const std::string file = "DATUM\t1.1." + y + "\t31.12." + y + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n";
  for (const char* name : {"Quintaro/Quintaro.mdb", "QuintaroDIRF/QuintaroDIRF.mdb"}) {
    test::CreatePracticeDatabase(temp / (std::string("W/") + name), "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');");
  }
  test::WriteFile(temp / "W/Quintaro/Updates/tarif1.txt", file);
  test::WriteFile(temp / "W/Quintaro/Updates/tarif2.txt", file);
  const std::string root = temp / "W";
  // Drive W leads to the temporary folder and every other letter to a path that does not exist, so
  // the run finds these two databases alone.
  Drives drives([root](char letter) { return letter == 'W' ? root : std::string("/nonexistent"); },
                temp.path().string());
  test::ScriptedUi ui;
  EXPECT_EQ(RunSequence(ui, drives), 0);
  // The second database finds the files in the directory the first one left.
  EXPECT_EQ(ui.works, (std::vector<std::string>{"Quintaro.mdb | tarif1.txt", "Quintaro.mdb | tarif2.txt",
                                                "QuintaroDIRF.mdb | tarif1.txt", "QuintaroDIRF.mdb | tarif2.txt"}));
}

}  // namespace
}  // namespace tu
