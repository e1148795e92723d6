// The Win32 window of tarifupdate.exe under Wine on the Xvfb display of
// scripts/with-wine.sh: boxes answered by the box helper as a user would, or
// by --yes; pictures of what the user sees in build-windows/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// A line "<what>: <value>" of MainWindowSeen.
std::string Seen(const std::string& window, const std::string& what) {
  const size_t at = window.find(what + ": ");
  if (at == std::string::npos) return "";
  const size_t start = at + what.size() + 2;
  return window.substr(start, window.find('\n', start) - start);
}

struct Bounds {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Bounds BoundsOf(const std::string& text) {
  Bounds b;
  std::istringstream(text) >> b.left >> b.top >> b.right >> b.bottom;
  return b;
}

// A trial run over the five databases at 96, 144 and 192 DPI on the
// 1280 x 1024 screen of scripts/with-wine.sh: none opens (they are SQLite
// files, which this build has no engine for), so each asks with a box
// while the window names it. The whole window, progress bar included, lies
// on the screen; the bar keeps "Datenbank N von 5" and the percentage of
// the database being opened; the band and the titles say it is a trial run.
class WindowsWindowAtDpi : public ::testing::TestWithParam<int> {};

TEST_P(WindowsWindowAtDpi, LiesOnTheScreenAndNamesEachDatabaseOfATrialRun) {
  const int dpi = GetParam();
  WineDpi resolution(dpi);
  TempDir w;
  WineDrive drive(w.path().string());
  const std::vector<std::string> databases = {"Quintaro\\Quintaro.mdb", "QuintaroBOLU\\QuintaroBOLU.mdb",
                                              "QuintaroDIRF\\QuintaroDIRF.mdb", "QuintaroGEXA\\QuintaroGEXA.mdb",
                                              "QuintaroNUPO\\QuintaroNUPO.mdb"};
  for (std::string path : databases) {
    std::replace(path.begin(), path.end(), '\\', '/');
    CreatePracticeDatabase(w / path, "");
  }
  WriteFile(w / "Quintaro/Updates/tarif2026-korrektur-nachtrag.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({"--dry-run"}, w.path().string());
  const std::string title = "Probelauf \xe2\x80\x93 Tarifupdate";
  for (size_t n = 1; n <= databases.size(); ++n) {
    const std::string box = WaitForBox(title, "Die Datei W:\\" + databases[n - 1] + " ist keine Datenbank.");
    ASSERT_NE(box, "") << "no box for database " << n;
    const std::string window = MainWindowSeen();
    ASSERT_NE(window, "");
    EXPECT_EQ(Seen(window, "DPI"), std::to_string(dpi));
    EXPECT_EQ(Seen(window, "Titel"), title);
    EXPECT_EQ(Seen(window, "Band"), "PROBELAUF \xe2\x80\x93 es wird nichts gespeichert");
    const Bounds frame = BoundsOf(Seen(window, "Fenster")), bar = BoundsOf(Seen(window, "Fortschritt"));
    EXPECT_GE(frame.left, 0) << window;
    EXPECT_GE(frame.top, 0) << window;
    EXPECT_LE(frame.right, 1280) << window;
    EXPECT_LE(frame.bottom, 1024) << window;
    EXPECT_GT(bar.left, frame.left) << window;
    EXPECT_LT(bar.right, frame.right) << window;
    EXPECT_LT(bar.bottom, frame.bottom) << window;
    EXPECT_GE(bar.right - bar.left, 5595 * dpi / 1440) << window;
    const std::string progress = Seen(window, "Fortschrittstext");
    EXPECT_EQ(progress.rfind("Datenbank " + std::to_string(n) + " von 5 \xc2\xb7 ", 0), 0u) << progress;
    EXPECT_EQ(progress.substr(progress.size() - std::min<size_t>(progress.size(), 4)), " 0 %") << progress;
    if (n == 1) Screenshot("window-" + std::to_string(dpi) + "dpi.png");
    EXPECT_TRUE(PressButton(title, "OK"));
  }
  const std::string summaryTitle = "Probelauf \xe2\x80\x93 Zusammenfassung";
  EXPECT_NE(WaitForBox(summaryTitle), "");
  Screenshot("summary-" + std::to_string(dpi) + "dpi.png");
  EXPECT_TRUE(PressButton(summaryTitle, "OK"));
  EXPECT_EQ(program->wait(std::chrono::seconds(60)).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowsWindowAtDpi, ::testing::Values(96, 144, 192));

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
