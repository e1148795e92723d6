// The console front end through the program: the command line, the drive
// check, the answers typed, and what reaches a terminal and a pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/dates.h"
#include "os/env.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using test::RunToEnd;

// What the program wrote to a terminal (stdout and stderr both, as a
// terminal shows them) and its exit status.
struct TerminalRun {
  std::string screen;
  int status = -1;
};

// Runs the program with stdin, stdout and stderr on a pseudo-terminal.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& cwd) {
  std::vector<std::string> settings = env;
  std::vector<char*> argv{const_cast<char*>(TARIFUPDATE_EXE)};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (auto& setting : settings) putenv(setting.data());
    execv(TARIFUPDATE_EXE, argv.data());
    _exit(127);
  }
  TerminalRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO: the program and its terminal are gone
    run.screen.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int waitStatus = 0;
  if (waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  return run;
}

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(database(), "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');");
    std::filesystem::create_directories(temp_.path() / "cwd");
  }
  std::vector<std::string> env() const { return {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}; }
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input) {
    return RunToEnd(args, env(), input, temp_ / "cwd");
  }
  // A tariff file whose first line is `first`, with one price for AA.
  void writeTariffFile(const std::string& name, const std::string& first) {
    const std::string year = std::to_string(Today().year);
    test::WriteFile(temp_ / ("W/Quintaro/Updates/" + name),
                    first + "\r\nDATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }

  test::TempDir temp_;
};

TEST_F(FrontEndTest, HelpSaysWhereTheTariffFilesAreLookedFor) {
  for (const char* flag : {"-h", "--help"}) {
    auto result = run({flag}, "");
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out.rfind("Aufruf: tarifupdate", 0), 0u) << flag;
    EXPECT_NE(result.out.find("-h, --help"), std::string::npos);
    EXPECT_NE(result.out.find("Tarifdateien: zuerst im aktuellen Verzeichnis, sonst im Verzeichnis Updates\n"
                              "neben jeder Datenbank"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(FrontEndTest, WithoutDriveWTheRunSaysSoAndEndsWithStatusOne) {
  const std::string missing = temp_ / "nicht-verbunden";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--console"}, {"--console", "--yes"}}) {
    auto result = RunToEnd(args, {"TARIFUPDATE_DRIVE_W=" + missing, "COMPUTERNAME=PRAXIS"}, "", temp_ / "cwd");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.substr(0, result.out.rfind("[O]K: ")),
              "[Stopp] Tarifupdate\nLaufwerk W: ist nicht verbunden (" + missing +
                  ").\nBinden Sie die Freigabe der Praxis dort ein.\n");
  }
  // A file where the drive's root should be is no drive either.
  test::WriteFile(missing, "");
  EXPECT_EQ(RunToEnd({"--console"}, {"TARIFUPDATE_DRIVE_W=" + missing}, "", temp_ / "cwd").status, 1);
}

TEST_F(FrontEndTest, TheFolderKeptForDriveWStandsForItUnlessTheVariableIsSet) {
  writeTariffFile("tarif.txt", "Erste");
  test::WriteFile(temp_ / "config/tarifupdate/tarifupdate.conf", "[Laufwerke]\nW=" + (temp_ / "W") + "\n");
  ASSERT_FALSE(std::filesystem::exists("/mnt/w"));  // the default is missing on the test machine
  const std::string config = "XDG_CONFIG_HOME=" + (temp_ / "config");
  // An empty variable is no variable.
  auto kept = RunToEnd({"--console", "--yes"}, {config, "TARIFUPDATE_DRIVE_W=", "COMPUTERNAME=PRAXIS"}, "",
                       temp_ / "cwd");
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
  const std::string missing = temp_ / "nicht-verbunden";
  auto named = RunToEnd({"--console", "--yes"}, {config, "TARIFUPDATE_DRIVE_W=" + missing, "COMPUTERNAME=PRAXIS"},
                        "", temp_ / "cwd");
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.out.rfind("[Stopp] Tarifupdate\nLaufwerk W: ist nicht verbunden (" + missing + ").", 0), 0u)
      << named.out;
}

// The settings file as an editor on Windows leaves it, and one with a NUL
// in the folder: the first stands for drive W:, the second is named.
TEST_F(FrontEndTest, TheFolderKeptIsReadAsTheFilesBesideIt) {
  writeTariffFile("tarif.txt", "Erste");
  const std::string conf = temp_ / "config/tarifupdate/tarifupdate.conf";
  const std::string config = "XDG_CONFIG_HOME=" + (temp_ / "config");
  test::WriteFile(conf, "\xEF\xBB\xBF[Laufwerke]\rW=" + (temp_ / "W") + "\r");
  auto kept = RunToEnd({"--console", "--yes"}, {config, "COMPUTERNAME=PRAXIS"}, "", temp_ / "cwd");
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
  test::WriteFile(conf, "[Laufwerke]\nW=" + (temp_ / "W") + std::string("\0/x\n", 4));
  auto cut = RunToEnd({"--console", "--yes"}, {config, "COMPUTERNAME=PRAXIS"}, "", temp_ / "cwd");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out.rfind("Die Einstellung W in [Laufwerke] der Datei " + conf +
                              " enthält ein NUL-Zeichen und gilt nicht.\n[Stopp] Tarifupdate\nLaufwerk W: ist nicht "
                              "verbunden (/mnt/w).",
                          0),
            0u)
      << cut.out;
}

TEST_F(FrontEndTest, WithTheDriveButNoDatabaseTheRunStaysSilent) {
  std::filesystem::remove(database());
  auto result = run({"--console"}, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST_F(FrontEndTest, AnEmptyAnswerIsOkWhereOkIsTheOnlyButton) {
  writeTariffFile("tarif1.txt", "Erste");
  writeTariffFile("tarif2.txt", "Zweite");
  // Yes, Enter at "Fertig!", Yes, Enter: both files are imported.
  auto result = run({"--console"}, "j\n\nj\n\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::Occurrences(result.out, "Fertig!\n[O]K: \n"), 2) << result.out;
  EXPECT_NE(result.out.find("Zweite\n"), std::string::npos) << result.out;
}

// A first line with an OSC title sequence, colours, a C1 CSI, a bell and DEL.
constexpr const char* kHostileLine = "Tarif \x1b]0;gekapert\x07 \x1b[31mrot\x1b[0m \xc2\x9b" "2J Ende\x7f.";

TEST_F(FrontEndTest, ATerminalSeesControlCharactersAsPlaceholders) {
  writeTariffFile("tarif.txt", kHostileLine);
  const TerminalRun terminal = RunOnTerminal({"--console", "--yes"}, env(), temp_ / "cwd");
  EXPECT_EQ(terminal.status, 0) << terminal.screen;
  const std::string shown = "Tarif \u241b]0;gekapert\u2407 \u241b[31mrot\u241b[0m \u241b[2J Ende\u2421.";
  EXPECT_GE(test::Occurrences(terminal.screen, shown + "\r\n"), 2) << terminal.screen;  // read twice
  // None of the file's sequences reaches the terminal as it stands.
  for (const char* raw : {"\x1b]", "\x07", "\x1b[31m", "\x1b[0m", "\xc2\x9b", "\x7f"}) {
    EXPECT_EQ(terminal.screen.find(raw), std::string::npos) << "raw " << raw;
  }
  // The status line keeps its percentage.
  EXPECT_NE(terminal.screen.find(" 100 %"), std::string::npos) << terminal.screen;
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
}

TEST_F(FrontEndTest, APipeGetsTheBytesAsTheyAre) {
  writeTariffFile("tarif.txt", kHostileLine);
  auto result = run({"--console", "--yes"}, "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::Occurrences(result.out, std::string(kHostileLine) + "\n"), 2) << result.out;
  EXPECT_EQ(result.err, "");
}

// The warnings and the report quote a line of the file by the terminal's rule.
TEST_F(FrontEndTest, TheReportQuotesControlCharactersAsTheTerminalShowsThem) {
  const std::string year = std::to_string(Today().year);
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", "DATUM\t1.1." + year + "\t31.12." + year +
                                                              "\r\nGESAMT\tAA\r\n7\t12,50 €\r\nGESMAT\t\xc2\x9b"
                                                              "2J\x1b[0m\r\n");
  const std::string report = temp_ / "bericht.json";
  auto result = run({"--console", "--yes", "--dry-run", "--report", report}, "");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string quoted = "„GESMAT→␛[2J␛[0m“";
  EXPECT_NE(result.err.find("Warnung: W:\\Quintaro\\Quintaro.mdb, tarif.txt, Zeile 4: Die Zeile " + quoted +
                            " wird nicht beachtet"),
            std::string::npos)
      << result.err;
  EXPECT_NE(test::ReadFile(report).find("Die Zeile " + quoted + " wird nicht beachtet"), std::string::npos)
      << test::ReadFile(report);
}

}  // namespace
}  // namespace tu
