// The operating system as the program uses it: files, directories, the
// terminal test, the clock and the mapping of drive letters. Abstract, so
// that the code above it names no system call and a test can put its own in
// place (Env::SetDefault, EnvWrapper).
//
// Paths are UTF-8 text throughout, as all text in memory is. Each
// implementation hands them to its system in the system's own form: the
// POSIX one (env_posix.cpp) passes the bytes as they are; the Win32 one
// (env_win32.cpp) widens them to UTF-16 and
// calls the wide functions, so that umlauts in file names survive. Names it
// reports back (directory listings, the working directory) come back as
// UTF-8 the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"

namespace tu {

// One entry of a directory listing.
struct DirectoryEntry {
  std::string name;          // without the directory; never "." or ".."
  bool regularFile = false;  // a regular file, a symbolic link followed
  bool symbolicLink = false; // a symbolic link itself, wherever it leads
};

// The local date and time of day.
struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

enum class StandardStream { out, err };

// A file open for appending; it is closed when the object goes.
class AppendableFile {
 public:
  virtual ~AppendableFile() = default;
  // Writes all of `bytes` at the end of the file; false when the system
  // took less.
  virtual bool append(std::string_view bytes) = 0;
};

// What a system found at a place the program writes to, for the rule of
// Env::writeRefusal.
struct PlaceFound {
  bool link = false;       // a symbolic link or reparse point itself
  bool regular = true;     // a regular file (a link aside)
  uint64_t names = 1;      // its hard links
  std::string guardedAs;   // the name of the guarded file it is; empty when none
};

// The rule's refusal of what was found, as the tail of "... konnte nicht
// geschrieben werden: <refusal>"; empty when the file may be written.
std::string RuleRefusal(const PlaceFound& found);
inline constexpr const char* kRefusedLink =
    "an der Stelle liegt eine symbolische Verknüpfung, der das Programm nicht folgt";

class Env {
 public:
  virtual ~Env() = default;

  // The environment every part of the program uses: SystemEnv() unless a
  // test has set another.
  static Env& Default();
  // Makes `env` the one Default() returns (null: the system's own again).
  // For tests, before the code under test runs; the caller keeps ownership.
  static void SetDefault(Env* env);

  // ---- Files

  // All bytes of the file at `path` into `bytes`; false when it cannot be
  // opened or read to its end, so that no partial text passes as the whole
  // file. Only a regular file that is no symbolic link is read (a
  // directory, a pipe, a device or a link fails): what the program reads is
  // data on the share, never a window onto the system.
  virtual bool readFile(const std::string& path, std::string& bytes) = 0;
  // The first bytes of the file at `path`, at most `count` (fewer when the
  // file is shorter), into `bytes`, to tell what lies there; false, with
  // `bytes` empty, when it cannot be opened or read. Symbolic links are followed, as a database
  // engine that opens the file follows them; anything but a regular file
  // fails, and a pipe's writer is never waited for.
  virtual bool readStart(const std::string& path, size_t count, std::string& bytes) = 0;
  // Every file the program writes or appends to (the run's log, the
  // report, the settings, a trace, a saved log) is written by writeFile or
  // openAppendable, under one rule for what may lie at its place:
  // - no link: a symbolic link (on Windows any reparse point) there is
  //   refused, neither followed nor replaced;
  // - a regular file only: a directory, FIFO, socket or device is refused
  //   without waiting on it;
  // - a file of one name: a hard link is refused, its other name may be
  //   anything;
  // - never a guarded file (GuardFiles: the run's databases), by identity
  //   (device and inode; on Windows volume serial number and file index).
  // What lies at the place `path` now, for the rule, a link there not
  // followed; nothing there (or nothing to be seen) is a place the rule lets
  // pass.
  virtual PlaceFound writePlace(const std::string& path) = 0;
  // Why the rule refuses the place `path` as it is now, in German words
  // (RuleRefusal); empty when a file may be written there, also when
  // nothing is there yet.
  std::string writeRefusal(const std::string& path) { return RuleRefusal(writePlace(path)); }
  // Replaces the file at `path` (created when missing) by `bytes` as a
  // whole: they go to a new temporary file in the same folder, made
  // durable, which is then renamed to `path`. A place the rule refuses is
  // left as it is; on failure the old file stays as it was and the
  // temporary file is removed. Returns the empty text, the rule's refusal,
  // or the system's words for what failed.
  virtual std::string writeFile(const std::string& path, std::string_view bytes) = 0;
  // The file at `path` for appending, created when missing; null when the
  // rule refuses the place or it cannot be opened, with the refusal or the
  // system's words in `problem`. The rule is checked on the file opened, so
  // that nothing put in its place in between is written.
  virtual std::unique_ptr<AppendableFile> openAppendable(const std::string& path, std::string& problem) = 0;

  // Creates the directory `path` and those above it that are missing;
  // false when it is not a directory afterwards.
  virtual bool makeDirectories(const std::string& path) = 0;

  // Whether anything exists at `path` (a symbolic link counts itself, even
  // one that leads nowhere).
  virtual bool exists(const std::string& path) = 0;
  // Whether `path` is a directory, or a regular file; symbolic links are
  // followed.
  virtual bool isDirectory(const std::string& path) = 0;
  virtual bool isRegularFile(const std::string& path) = 0;
  // Whether the program may write the file at `path`: false also for a file
  // that has no write permission at all, which stays read-only for an
  // administrator too.
  virtual bool isWritable(const std::string& path) = 0;
  // Whether the file's mode lets users other than its owner read it (its
  // group or everyone); false where the system keeps no such mode.
  virtual bool readableByOthers(const std::string& path) = 0;
  // Whether `path` itself (a symbolic link there not followed) is the file
  // at `other` (followed): also a hard link of it.
  virtual bool isSameFile(const std::string& path, const std::string& other) = 0;

  // The entries of the directory at `path`, in the system's order; false
  // when it cannot be read.
  virtual bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;
  // The entries of the directory at `path` whose names match `pattern` ("*"
  // and "?" without regard to case), as the system's own search finds them:
  // on Windows FindFirstFileW with the pattern, which compares as Windows
  // does (also against the short 8.3 names); elsewhere the listing matched
  // by MatchesPattern. False when the directory cannot be read.
  virtual bool findFiles(const std::string& path, const std::string& pattern, std::vector<DirectoryEntry>& entries);

  // `path` made absolute against the working directory, nothing else changed.
  virtual std::string absolutePath(const std::string& path) = 0;
  // `path` made absolute against the working directory, with "." and ".."
  // applied and symbolic links resolved as far as the path exists.
  virtual std::string canonicalPath(const std::string& path) = 0;
  // The working directory of the process; the root of the file system when
  // it cannot be found.
  virtual std::string currentDirectory() = 0;

  // The host directory that stands for drive `letter` (upper case). It need
  // not exist.
  virtual std::string driveRoot(char letter) = 0;
  // The current directory that the system keeps for drive `letter` (upper
  // case) beside the working directory, in Windows form ("W:\Quintaro");
  // empty where it keeps none. Windows keeps them in the variables "=W:"
  // that a command prompt passes on; POSIX keeps none.
  virtual std::string driveDirectory(char letter) = 0;
  // Whether the root of drive `letter` is fixed by the user or the system,
  // so that no setting of the program's may replace it: on POSIX when
  // TARIFUPDATE_DRIVE_<letter> is set; on Windows always, where the drive
  // is the system's own.
  virtual bool driveRootFixed(char letter) = 0;

  // Where the program's settings are kept: on POSIX
  // $XDG_CONFIG_HOME/tarifupdate/tarifupdate.conf, else
  // ~/.config/tarifupdate/tarifupdate.conf, as QSettings keeps them; on
  // Windows tarifupdate.ini beside the program; empty where there is no
  // such place.
  virtual std::string settingsFile() = 0;

  // ---- Environment, terminal, clock, local services

  // The value of the environment variable `name` as UTF-8; empty when it is
  // not set.
  virtual std::optional<std::string> variable(const std::string& name) = 0;

  // Whether the stream is a terminal (a user watching), not a pipe or a file.
  virtual bool isTerminal(StandardStream stream) = 0;
  // The current local date and time of day.
  virtual LocalTime localNow() = 0;
  // Whether a server listens on the local stream socket at `path`; true
  // when the system gives no socket to try with.
  virtual bool localSocketAnswers(const std::string& path) = 0;
};

// The system's own: the one implementation built for this system.
Env& SystemEnv();

// A file that no file the program writes may be: a database of the run.
struct GuardedFile {
  std::string hostPath;  // where it lies, links followed
  std::string name;      // as messages name it ("W:\Quintaro\Quintaro.mdb")
};

// Makes `files` the guarded files of the process, in place of those before.
// Set by the run before it writes anything.
void GuardFiles(std::vector<GuardedFile> files);
std::vector<GuardedFile> GuardedFiles();


// An Env that passes every call to another; a test derives from it and
// replaces only what it needs.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  bool readFile(const std::string& path, std::string& bytes) override { return target_.readFile(path, bytes); }
  bool readStart(const std::string& path, size_t count, std::string& bytes) override {
    return target_.readStart(path, count, bytes);
  }
  std::string writeFile(const std::string& path, std::string_view bytes) override {
    return target_.writeFile(path, bytes);
  }
  PlaceFound writePlace(const std::string& path) override { return target_.writePlace(path); }
  std::unique_ptr<AppendableFile> openAppendable(const std::string& path, std::string& problem) override {
    return target_.openAppendable(path, problem);
  }
  bool makeDirectories(const std::string& path) override { return target_.makeDirectories(path); }
  bool exists(const std::string& path) override { return target_.exists(path); }
  bool isDirectory(const std::string& path) override { return target_.isDirectory(path); }
  bool isRegularFile(const std::string& path) override { return target_.isRegularFile(path); }
  bool isWritable(const std::string& path) override { return target_.isWritable(path); }
  bool readableByOthers(const std::string& path) override { return target_.readableByOthers(path); }
  bool isSameFile(const std::string& path, const std::string& other) override {
    return target_.isSameFile(path, other);
  }
  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    return target_.listDirectory(path, entries);
  }
  bool findFiles(const std::string& path, const std::string& pattern, std::vector<DirectoryEntry>& entries) override {
    return target_.findFiles(path, pattern, entries);
  }
  std::string absolutePath(const std::string& path) override { return target_.absolutePath(path); }
  std::string canonicalPath(const std::string& path) override { return target_.canonicalPath(path); }
  std::string currentDirectory() override { return target_.currentDirectory(); }
  std::string driveRoot(char letter) override { return target_.driveRoot(letter); }
  std::string driveDirectory(char letter) override { return target_.driveDirectory(letter); }
  std::optional<std::string> variable(const std::string& name) override { return target_.variable(name); }
  bool driveRootFixed(char letter) override { return target_.driveRootFixed(letter); }
  std::string settingsFile() override { return target_.settingsFile(); }
  bool isTerminal(StandardStream stream) override { return target_.isTerminal(stream); }
  LocalTime localNow() override { return target_.localNow(); }
  bool localSocketAnswers(const std::string& path) override { return target_.localSocketAnswers(path); }

 private:
  Env& target_;
};

// The current calendar date on this computer, from Env::Default().
Date Today();

}  // namespace tu
