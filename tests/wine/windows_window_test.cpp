// The Win32 window of tarifupdate.exe under Wine on the Xvfb display of
// scripts/with-wine.sh: boxes answered by the box helper as a user would, or
// by --yes; pictures of what the user sees in build-windows/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "base/dates.h"
#include "tests/demo_tariff.h"
#include "tests/other_client.h"
#include "tests/test_support.h"
#include "tests/wine/server_practice.h"
#include "tests/wine/wine_drive.h"

namespace tu::test {
namespace {

TEST(WindowsWindow, TheDriveErrorIsABoxThatTheUserAnswers) {
  TempDir cwd;
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({}, cwd.path().string());
  EXPECT_EQ(WaitForBox("Tarifupdate"),
            "Laufwerk W: ist nicht verbunden (W:\\).\n"
            "Verbinden Sie die Freigabe der Praxis als Netzlaufwerk W: (Explorer: Netzlaufwerk verbinden).\n"
            "Kn\xc3\xb6pfe: OK\nStandard: OK\nSymbol: ja\n");
  Screenshot("error.png");
  EXPECT_TRUE(PressButton("Tarifupdate", "OK"));
  EXPECT_EQ(program->wait(std::chrono::seconds(60)).status, 1);
}

// A database that no engine of this build opens gets a box that names the
// cause; the run goes on without it.
TEST(WindowsWindow, ADatabaseNoEngineOpensGetsABoxNamingTheCause) {
  TempDir w;
  WineDrive drive(w.path().string());
  CreatePracticeDatabase(w / "Quintaro/Quintaro.mdb", "");
  WriteFile(w / "Quintaro/Updates/tarif2026.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({}, w.path().string());
  const std::string box = WaitForBox("Tarifupdate");
  EXPECT_EQ(box.rfind("Die Datei W:\\Quintaro\\Quintaro.mdb ist keine Datenbank.\n", 0), 0u) << box;
  const std::string buttons = "\nKn\xc3\xb6pfe: OK\nStandard: OK\nSymbol: ja\n";
  EXPECT_EQ(box.substr(box.size() - std::min(box.size(), buttons.size())), buttons) << box;
  Screenshot("not-a-database.png");
  EXPECT_TRUE(PressButton("Tarifupdate", "OK"));
  // The run's summary, one box at its end.
  EXPECT_NE(WaitForBox("Zusammenfassung"), "");
  EXPECT_TRUE(PressButton("Zusammenfassung", "OK"));
  EXPECT_EQ(program->wait(std::chrono::seconds(60)).status, 0);
}

// --yes answers the boxes and gives up the database that no engine opens.
TEST(WindowsWindow, AnUnattendedRunAnswersItsBoxesAndEndsByItself) {
  TempDir w;
  WineDrive drive(w.path().string());
  CreatePracticeDatabase(w / "Quintaro/Quintaro.mdb", "");
  WriteFile(w / "Quintaro/Updates/tarif2026.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({"--yes"}, w.path().string());
  const RunOutcome end = program->wait(std::chrono::seconds(60));
  EXPECT_FALSE(end.timedOut);
  EXPECT_EQ(end.status, 3);
  EXPECT_NE(end.err.find("nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif2026.txt"), std::string::npos)
      << end.err;
}

// A whole run in the window on a practice database of the server, reached
// through ODBC, answered in its boxes as a user would: another session is
// connected at first (the close-the-program prompt, answered OK once it has
// left), then Ja to the question and OK to "Fertig!" and the summary. The
// server keeps the rows that the Linux program leaves on SQLite with the
// same answers.
TEST(WindowsWindow, ARunOnTheServerAnsweredInItsBoxesLeavesTheRowsOfTheLinuxProgram) {
  using namespace std::chrono_literals;
  ServerPractice practice;
  std::unique_ptr<ProgramRun> linux = practice.startLinux({"--console"});
  linux->write("j\no\n");
  EXPECT_EQ(linux->wait(60s).status, 0);

  WineDrive drive(practice.windowsDrive());
  OtherClient other(practice.serverDatabase());
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({}, practice.windowsCwd());
  EXPECT_EQ(WaitForBox("Tarifupdate"),
            "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen - ohne DATENSICHERUNG und ohne WINDOWS NT "
            "HERUNTERFAHREN. Dann klicken Sie hier bitte auf den Knopf OK.\n"
            "Knöpfe: OK|Abbrechen\nStandard: OK\nSymbol: ja\n");
  Screenshot("lock-prompt.png");
  other.release();
  EXPECT_TRUE(PressButton("Tarifupdate", "OK"));
  EXPECT_EQ(WaitForBox("Tarifupdate", "Möchten Sie"),
            "Möchten Sie die Tarife tarif.txt in die Datenbank W:\\Quintaro\\Quintaro.mdb einspielen)?\n"
            "Knöpfe: Ja|Nein\nStandard: Ja\nSymbol: ja\n");
  Screenshot("confirmation.png");
  EXPECT_TRUE(PressButton("Tarifupdate", "Ja"));
  EXPECT_EQ(WaitForBox("Tarifupdate", "Fertig!"), "Fertig!\nKnöpfe: OK\nStandard: OK\nSymbol: nein\n");
  EXPECT_TRUE(PressButton("Tarifupdate", "OK"));
  const std::string summary = WaitForBox("Zusammenfassung");
  EXPECT_NE(summary.find("W:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert"), std::string::npos) << summary;
  Screenshot("finished-run.png");
  EXPECT_TRUE(PressButton("Zusammenfassung", "OK"));
  EXPECT_EQ(program->wait(60s).status, 0);

  const std::vector<std::string> rows = practice.serverRows();
  EXPECT_EQ(DumpDifference(practice.sqliteRows(), rows), "");
  EXPECT_NE(rows, practice.rowsBefore());
}

// A file whose "8.50 €" reads as 850,00 €: the question warns of it with
// Nein as the default button, so that Enter stores nothing; Ja stores it,
// as the Linux program does, and the summary names the warning.
TEST(WindowsWindow, AFileWithWarningsIsStoredOnlyOnJaNotOnEnter) {
  using namespace std::chrono_literals;
  ServerPractice practice;
  std::string text = DemoTariffFile(Today().year);
  text.replace(text.find("8,50 "), 4, "8.50");
  practice.writeTariffFile(text);
  WineDrive drive(practice.windowsDrive());
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({}, practice.windowsCwd());
  const std::string question = WaitForBox("Tarifupdate", "Möchten Sie");
  EXPECT_NE(question.find("\n\nAchtung: 1 Auffälligkeit in dieser Datei:\nZeile 5: Der Betrag „8.50 €“ wird als "
                          "850,00 € gelesen"),
            std::string::npos)
      << question;
  const std::string end = "\n\nBitte prüfen Sie die Datei; mit Nein wird sie nicht eingespielt.\n"
                          "Knöpfe: Ja|Nein\nStandard: Nein\nSymbol: ja\n";
  EXPECT_EQ(question.substr(question.size() - std::min(question.size(), end.size())), end) << question;
  Screenshot("confirmation-warnings.png");
  EXPECT_TRUE(PressEnter("Tarifupdate"));
  EXPECT_NE(WaitForBox("Zusammenfassung").find("tarif.txt nicht eingespielt (Antwort Nein)"), std::string::npos);
  EXPECT_TRUE(PressButton("Zusammenfassung", "OK"));
  EXPECT_EQ(program->wait(60s).status, 0);
  EXPECT_EQ(DumpDifference(practice.rowsBefore(), practice.serverRows()), "");

  program = StartWindowsProgram({}, practice.windowsCwd());
  EXPECT_NE(WaitForBox("Tarifupdate", "Möchten Sie"), "");
  EXPECT_TRUE(PressButton("Tarifupdate", "Ja"));
  EXPECT_NE(WaitForBox("Tarifupdate", "Fertig!"), "");
  EXPECT_TRUE(PressButton("Tarifupdate", "OK"));
  const std::string summary = WaitForBox("Zusammenfassung");
  EXPECT_NE(summary.find("W:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert – mit 1 Auffälligkeit ("),
            std::string::npos)
      << summary;
  EXPECT_TRUE(PressButton("Zusammenfassung", "OK"));
  EXPECT_EQ(program->wait(60s).status, 0);
  std::unique_ptr<ProgramRun> linux = practice.startLinux({"--console"});
  linux->write("j\no\n");
  EXPECT_EQ(linux->wait(60s).status, 0);
  EXPECT_EQ(DumpDifference(practice.sqliteRows(), practice.serverRows()), "");
}

}  // namespace
}  // namespace tu::test
