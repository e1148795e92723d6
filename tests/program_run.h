// The program as a separate process that a test can feed, watch, bound in
// time and kill: for the tests of what the program does when it is killed,
// locked out, starved of disk space or fed broken files.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tu::test {

struct RunOutcome {
  int status = -1;        // exit status, or -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timedOut = false;  // it was still running at the deadline and was killed
  std::string out;
  std::string err;
};

class ProgramRun {
 public:
  // Starts the tarifupdate executable with `args` in `cwd`, the environment
  // `env` ("NAME=value") added to the current one, stdin a pipe fed by
  // write(). `fileSizeLimit` bounds the size of every file it writes
  // (RLIMIT_FSIZE; a write beyond it fails instead of raising SIGXFSZ).
  ProgramRun(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
             rlim_t fileSizeLimit = RLIM_INFINITY);
  // The same for another program at `program`, a tool a test needs beside
  // tarifupdate.
  ProgramRun(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& cwd, rlim_t fileSizeLimit = RLIM_INFINITY);
  // Kills a run that is still going.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  void write(const std::string& input);
  void closeInput();

  // What it has written to stdout so far.
  std::string out() const;
  // Waits until stdout holds `text` at least `count` times; false when the
  // program ended or `timeout` passed first.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout, int count = 1);

  // Waits for its end; after `timeout` it is killed and counts as timed out.
  RunOutcome wait(std::chrono::milliseconds timeout);
  // SIGKILL now, and waits for it to be gone.
  RunOutcome kill();

 private:
  bool poll();  // true once it has ended; fills waitStatus_
  RunOutcome outcome();

  TempDir io_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool ended_ = false;
  int waitStatus_ = 0;
};

// Runs the program to its end with `input` on stdin; killed and counted as
// timed out after `timeout`.
RunOutcome RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& input, const std::string& cwd,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The same for the program at `program`.
RunOutcome RunToEnd(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& input, const std::string& cwd,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Empty when the two dumps (DumpDatabase) are equal, else the first
// difference; keeps a failure message short for databases of many rows.
std::string DumpDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

// How often `needle` occurs in `text`.
int Occurrences(const std::string& text, const std::string& needle);

}  // namespace tu::test
