// tarifupdate.exe under Wine through its command line and console protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/wine/wine_drive.h"

namespace tu::test {
namespace {

TEST(WindowsProgram, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart, errStart;
  };
  const Case cases[] = {
      {{"--version"}, 0, "tarifupdate 1.0.0\n", ""},
      {{"--help"}, 0, "Aufruf: tarifupdate [--console] [--yes] [--dry-run] [--report DATEI]\n", ""},
      {{"--bogus"}, 2, "", "tarifupdate: unbekannte Option '--bogus'\n"},
      {{"--console", "--report", "bericht.txt"}, 2, "",
       "tarifupdate: --report braucht einen Dateinamen, der auf .html oder .json endet\n"},
  };
  TempDir cwd;
  for (const Case& c : cases) {
    const RunOutcome run = RunWindowsProgram(c.args, "", cwd.path().string());
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << c.args[0];
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << c.args[0];
    // On a pipe the protocol's lines end in LF alone, as on Linux.
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << c.args[0];
  }
  EXPECT_NE(RunWindowsProgram({"--help"}, "", cwd.path().string()).out.find("Laufwerk: W:"), std::string::npos);
}

TEST(WindowsProgram, DriveWNotConnectedEndsWithTheBoxAndStatusOne) {
  TempDir cwd;
  const RunOutcome run = RunWindowsProgram({"--console"}, "", cwd.path().string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "[Stopp] Tarifupdate\n"
            "Laufwerk W: ist nicht verbunden (W:\\).\n"
            "Verbinden Sie die Freigabe der Praxis als Netzlaufwerk W: (Explorer: Netzlaufwerk verbinden).\n"
            "[O]K: \n");
}

TEST(WindowsProgram, DriveWithoutDatabasesStaysSilent) {
  TempDir cwd, w;
  WineDrive drive(w.path().string());
  const RunOutcome run = RunWindowsProgram({"--console"}, "", cwd.path().string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// The report's name travels through the wide command line and CreateFileW.
TEST(WindowsProgram, ReportNameWithUmlautsSurvives) {
  TempDir cwd, w;
  WineDrive drive(w.path().string());
  const std::string name = "Bericht f\xc3\xbcr M\xc3\xbcller \xe2\x82\xac.json";
  const RunOutcome run = RunWindowsProgram({"--console", "--report", name}, "", cwd.path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(cwd / name).find("\"files\""), std::string::npos);
}

// A database that no engine of this build opens is left out as it is.
TEST(WindowsProgram, ADatabaseNoEngineOpensIsLeftOutUnchanged) {
  TempDir cwd, w;
  WineDrive drive(w.path().string());
  const std::string database = w / "Quintaro/Quintaro.mdb";
  CreatePracticeDatabase(database, "");
  WriteFile(w / "Quintaro/Updates/tarif2026.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
  const std::string before = ReadFile(database);
  const RunOutcome run = RunWindowsProgram({"--console", "--yes"}, "", cwd.path().string());
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_NE(run.err.find("nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif2026.txt"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(database), before);
}

}  // namespace
}  // namespace tu::test
