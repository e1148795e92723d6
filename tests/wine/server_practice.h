// One practice twice, for holding the Windows program on a server to the
// Linux program: for tarifupdate.exe a drive W: whose
// W:\Quintaro\Quintaro.mdb is an odbc: connection file naming a database of
// the test server through psqlODBC (tests/odbc_drivers.cpp registers it;
// Wine's odbc32 hands the calls to unixODBC, so the socket directory in the
// string is a Linux path), and for the Linux program a drive with the same
// practice in SQLite at the same path. After the same answers both must
// leave the same rows (tools::ServerRows, tools::SqliteRows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu::test {

class ServerPractice {
 public:
  // The demo practice (demo/demo_data.sql) with treatments of this year on
  // both drives, and the demo tariff file of this year in the Updates folder
  // beside each database.
  ServerPractice();

  // The folder to link as W: for the Windows program, and the connection
  // file on it.
  std::string windowsDrive() const { return temp_ / "windows"; }
  std::string serverDatabase() const { return temp_ / "windows/Quintaro/Quintaro.mdb"; }
  // The SQLite practice of the Linux program.
  std::string sqliteDatabase() const { return temp_ / "linux/Quintaro/Quintaro.mdb"; }
  // Empty current directories for the two programs (tariff files are looked
  // for there first; a report named without a folder lands there).
  std::string windowsCwd() const { return temp_ / "cwd-windows"; }
  std::string linuxCwd() const { return temp_ / "cwd-linux"; }

  // Puts `text` in place of the demo tariff file on both drives.
  void writeTariffFile(const std::string& text) const;

  // Starts the Linux program with `args` on its drive, in linuxCwd().
  std::unique_ptr<ProgramRun> startLinux(const std::vector<std::string>& args) const;

  std::vector<std::string> serverRows() const;
  std::vector<std::string> sqliteRows() const;
  // The rows both held before any run.
  const std::vector<std::string>& rowsBefore() const { return before_; }

 private:
  TempDir temp_;
  std::vector<std::string> before_;
};

}  // namespace tu::test
