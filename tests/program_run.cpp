#include "tests/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace tu::test {

ProgramRun::ProgramRun(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& cwd, rlim_t fileSizeLimit)
    : ProgramRun(TARIFUPDATE_EXE, args, env, cwd, fileSizeLimit) {}

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd, rlim_t fileSizeLimit) {
  const std::string outPath = io_ / "out", errPath = io_ / "err";
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> settings = env;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // A write to the stdin of a program that has ended must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || err < 0) throw std::runtime_error("cannot create the output files");

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(pipeEnds[0], 0), dup2(out, 1), dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (auto& setting : settings) putenv(setting.data());
    if (fileSizeLimit != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails with EFBIG
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeEnds[0]);
  close(out);
  close(err);
  input_ = pipeEnds[1];
}

ProgramRun::~ProgramRun() {
  if (!ended_) kill();
  closeInput();
}

void ProgramRun::write(const std::string& input) {
  size_t done = 0;
  while (input_ >= 0 && done < input.size()) {
    const ssize_t n = ::write(input_, input.data() + done, input.size() - done);
    if (n <= 0) break;  // the program has gone; what it did is checked by the caller
    done += static_cast<size_t>(n);
  }
}

void ProgramRun::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::string ProgramRun::out() const { return ReadFile(io_ / "out"); }

bool ProgramRun::poll() {
  if (ended_) return true;
  const pid_t done = waitpid(pid_, &waitStatus_, WNOHANG);
  if (done == pid_) ended_ = true;
  return ended_;
}

bool ProgramRun::waitForOutput(const std::string& text, std::chrono::milliseconds timeout, int count) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Occurrences(out(), text) >= count) return true;
    if (poll() || std::chrono::steady_clock::now() > deadline) return Occurrences(out(), text) >= count;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RunOutcome ProgramRun::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!poll()) {
    if (std::chrono::steady_clock::now() > deadline) {
      RunOutcome killed = kill();
      killed.timedOut = true;
      return killed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return outcome();
}

RunOutcome ProgramRun::kill() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &waitStatus_, 0);
    ended_ = true;
  }
  return outcome();
}

RunOutcome ProgramRun::outcome() {
  closeInput();
  RunOutcome result;
  if (WIFEXITED(waitStatus_)) result.status = WEXITSTATUS(waitStatus_);
  if (WIFSIGNALED(waitStatus_)) result.signal = WTERMSIG(waitStatus_);
  result.out = ReadFile(io_ / "out");
  result.err = ReadFile(io_ / "err");
  return result;
}

std::string DumpDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  const size_t common = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < common; ++i) {
    if (expected[i] != actual[i])
      return "row " + std::to_string(i) + ": expected \"" + expected[i] + "\", got \"" + actual[i] + "\"";
  }
  if (expected.size() != actual.size())
    return std::to_string(expected.size()) + " rows expected, " + std::to_string(actual.size()) + " found";
  return "";
}

int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

RunOutcome RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& input, const std::string& cwd, std::chrono::milliseconds timeout) {
  return RunToEnd(TARIFUPDATE_EXE, args, env, input, cwd, timeout);
}

RunOutcome RunToEnd(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& input, const std::string& cwd,
                    std::chrono::milliseconds timeout) {
  ProgramRun run(program, args, env, cwd);
  run.write(input);
  run.closeInput();
  return run.wait(timeout);
}

}  // namespace tu::test
