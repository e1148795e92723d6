// What a run leaves for the practice besides its databases: the block it
// appends to tarifupdate.log in each database's folder, and the summary
// that the front end shows at the end. Both are written here once, for
// every front end.
#pragma once

#include <string>
#include <vector>

#include "import/change_report.h"

namespace tu {

// The run's record beside each database.
inline constexpr const char* kRunLogName = "tarifupdate.log";

// The circumstances of a run as its record names them.
struct RunCircumstances {
  std::string when;  // local time, "d.m.yyyy hh:mm:ss"
  std::string computer;
  std::string user;
  bool trialRun = false;
};

// The circumstances of this process now.
RunCircumstances CurrentCircumstances(bool trialRun);

// The block of one run for the database `dbPath`: a head line with date,
// time, computer, user and the kind of run, then for each of `files` its
// name, size and checksum, outcome (for a file left out why: the database
// not opened, or skipped on Cancel), the rows it added, changed and
// repriced, its warnings and its error (that of `report` for a file an
// error outside the import of files cut short). It names the database by its
// Windows path and never holds a connection string. CR LF line ends, an
// empty line at the end.
std::string RunLogBlock(const RunCircumstances& run, const ChangeReport& report, const std::string& dbPath,
                        const std::vector<const FileReport*>& files);

// The lines of the summary: in a trial run first that nothing was stored,
// then one line per database and file, one per database that an error
// kept the run from (`notReached`), and where the report is
// (`reportPath`, empty when there is none).
std::vector<std::string> SummaryLines(const ChangeReport& report, const std::vector<std::string>& notReached,
                                      const std::string& reportPath);

}  // namespace tu
