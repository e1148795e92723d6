// The Win32 window of tarifupdate.exe under Wine on the Xvfb display of
// scripts/with-wine.sh: boxes answered by the box helper as a user would, or
// by --yes; pictures of what the user sees in build-windows/screenshots/.
#include <gtest/gtest.h>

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

// A database that the program cannot open exclusively gets the request to
// close the practice program: OK tries again, Abbrechen leaves it out.
TEST(WindowsWindow, TheClosePromptOffersOkAndAbbrechen) {
  TempDir w;
  WineDrive drive(w.path().string());
  CreatePracticeDatabase(w / "Quintaro/Quintaro.mdb", "");
  WriteFile(w / "Quintaro/Updates/tarif2026.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
  std::unique_ptr<ProgramRun> program = StartWindowsProgram({}, w.path().string());
  EXPECT_EQ(WaitForBox("Tarifupdate"),
            "Bitte schlie\xc3\x9f" "en Sie Quintaro auf allen Arbeitspl\xc3\xa4tzen - ohne DATENSICHERUNG und ohne "
            "WINDOWS NT HERUNTERFAHREN. Dann klicken Sie hier bitte auf den Knopf OK.\n"
            "Kn\xc3\xb6pfe: OK|Abbrechen\nStandard: OK\nSymbol: ja\n");
  Screenshot("lock-prompt.png");
  EXPECT_TRUE(PressButton("Tarifupdate", "Abbrechen"));
  EXPECT_EQ(program->wait(std::chrono::seconds(60)).status, 0);
}

// --yes answers the request to close the practice program five times, two
// seconds apart with the window alive, then gives the database up.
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
