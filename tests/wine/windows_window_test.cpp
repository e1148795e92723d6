// The Win32 window of tarifupdate.exe under Wine on the Xvfb display of
// scripts/with-wine.sh: boxes answered by the box helper as a user would, or
// by --yes; pictures of what the user sees in build-windows/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/test_support.h"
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

}  // namespace
}  // namespace tu::test
