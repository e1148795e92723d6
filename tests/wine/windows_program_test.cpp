// tarifupdate.exe under Wine through its command line and console protocol.
#include <gtest/gtest.h>

#include <functional>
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
      {{"--help"}, 0, "Aufruf: tarifupdate [--console] [--yes] [--dry-run] [--undo] [--report DATEI]\n", ""},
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

// What no engine of this build opens is left out as it is, with a box that
// names the cause and what this build does open: an Access database through
// its driver (none under Wine), a server through an odbc: connection file.
TEST(WindowsProgram, ADatabaseNoEngineOpensIsLeftOutUnchangedWithAdviceForThisBuild) {
  const std::string notADatabase =
      "Die Datei W:\\Quintaro\\Quintaro.mdb ist keine Datenbank.\n"
      "Die Datei ist keine Datenbank (W:\\Quintaro\\Quintaro.mdb)\n\n"
      "Bitte legen Sie dort die Datenbank der Praxis ab (eine Access-Datenbank, die das Programm über den "
      "ODBC-Treiber für Access öffnet, oder eine Verbindungsdatei zum Datenbankserver wie "
      "odbc:DSN=Praxis) und starten Sie das Programm noch einmal.\n";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> arrange;
    std::string box;
  };
  const Case cases[] = {
      {"a SQLite database", [](const std::string& path) { CreatePracticeDatabase(path, ""); }, notADatabase},
      {"a libpq connection file",
       [](const std::string& path) { WriteFile(path, "host=/run/postgresql dbname=praxis user=praxis\n"); },
       notADatabase},
      {"a text", [](const std::string& path) { WriteFile(path, "Das ist keine Datenbank.\n"); }, notADatabase},
      {"an Access database without the Access driver",
       [](const std::string& path) {
         WriteFile(path, std::string("\0\1\0\0Standard Jet DB", 19) + std::string(1, '\0') + std::string(2000, 'x'));
       },
       "Die Datei W:\\Quintaro\\Quintaro.mdb ist eine Access-Datenbank.\n"
       "Die Datenbank kann nicht geöffnet werden: Dieses <bits>-Bit-Programm findet keinen <bits>-Bit-ODBC-Treiber "
       "für diese Datei; es braucht \"<driver>\" (W:\\Quintaro\\Quintaro.mdb)\n\n<advice>\n"},
  };
  for (const Case& c : cases) {
    TempDir cwd, w;
    WineDrive drive(w.path().string());
    const std::string database = w / "Quintaro/Quintaro.mdb";
    c.arrange(database);
    WriteFile(w / "Quintaro/Updates/tarif2026.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
    const std::string before = ReadFile(database);
    // No ODBC driver at all: the tests' own include one that says it is Access.
    WriteFile(cwd / "drivers/odbcinst.ini", "");
    const RunOutcome run =
        RunWindowsProgram({"--console"}, "o\n", cwd.path().string(), {"ODBCSYSINI=" + (cwd / "drivers")});
    EXPECT_EQ(run.status, 0) << c.name << ":\n" << run.out << run.err;
    // The Access box names the program's bitness and the driver that this
    // Windows would need for it: the Jet driver of Windows for a 32-bit
    // program, ACE for a 64-bit one.
    const bool bits32 = run.out.find("Dieses 32-Bit-Programm") != std::string::npos;
    std::string box = c.box;
    const auto replace = [&](const std::string& mark, const std::string& text) {
      for (size_t at = box.find(mark); at != std::string::npos; at = box.find(mark, at + text.size()))
        box.replace(at, mark.size(), text);
    };
    replace("<bits>", bits32 ? "32" : "64");
    replace("<driver>", bits32 ? "Microsoft Access Driver (*.mdb)" : "Microsoft Access Driver (*.mdb, *.accdb)");
    replace("<advice>",
            bits32 ? "Der Treiber \"Microsoft Access Driver (*.mdb)\" gehört zu Windows (odbcjt32.dll); er steht in "
                     "der 32-Bit-ODBC-Verwaltung (C:\\Windows\\SysWOW64\\odbcad32.exe) unter \"Treiber\". Fehlt er "
                     "dort, lassen Sie bitte Windows reparieren oder die Microsoft Access Database Engine (32 Bit) "
                     "installieren, und starten Sie das Programm noch einmal."
                   : "Bitte installieren Sie die Microsoft Access Database Engine in der Bitbreite dieses Programms "
                     "oder tragen Sie den Namen eines installierten Access-Treibers in tarifupdate.ini neben dem "
                     "Programm ein ([Access], Treiber=), und starten Sie das Programm noch einmal.");
    EXPECT_EQ(run.out.substr(0, run.out.find("[O]K: ")), "[Stopp] Tarifupdate\n" + box) << c.name;
    EXPECT_EQ(ReadFile(database), before) << c.name;
  }
  // Unattended, stderr names what was left out, and the status says so.
  TempDir cwd, w;
  WineDrive drive(w.path().string());
  WriteFile(w / "Quintaro/Quintaro.mdb", "Das ist keine Datenbank.\n");
  WriteFile(w / "Quintaro/Updates/tarif2026.txt", ReadFile(TARIFUPDATE_DEMO_TARIFF));
  const RunOutcome run = RunWindowsProgram({"--console", "--yes"}, "", cwd.path().string());
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_NE(run.err.find("nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif2026.txt"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tu::test
