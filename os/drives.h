// Drive letters and current directories with Windows' rules, on every system.
//
// A path "X:\a\b" names "<root of X>/a/b"; on Linux the root of drive X is
// the value of TARIFUPDATE_DRIVE_X, else /mnt/x, on Windows the drive itself.
// Each component is looked up as written and, where that name does not
// exist, as the one entry that matches it without regard to case. The process has a current drive and one current
// directory per drive, with Windows' rules; at start the current location is
// the host working directory, counted as a drive's directory when it lies
// under that drive's root.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tu {

class Drives {
 public:
  // `rootOf` gives the host root of a drive letter (upper case);
  // `hostCwd` is the host working directory at start.
  Drives(std::function<std::string(char)> rootOf, std::string hostCwd);
  // The drive roots, the working directory and the current directories of
  // the other drives of Env::Default() (on POSIX: TARIFUPDATE_DRIVE_<L> or
  // /mnt/<l>, and each drive at its root; on Windows: the real drives, at
  // the directories that Windows keeps for them).
  static Drives FromEnvironment();
  // From now on the root of drive `letter` is `hostRoot`.
  void setRoot(char letter, const std::string& hostRoot);

  // The host path that `path` (absolute "X:\...", drive-relative "X:...",
  // rooted "\..." or relative to the current directory) names, with the
  // case-insensitive lookup applied to the components that exist.
  std::string hostPath(std::string_view path) const;

  // True when a normal file (regular, name not starting with ".") exists at
  // `path`.
  bool isNormalFile(std::string_view path) const;

  // ChDir: sets the current directory of the drive that `path` names (or of
  // the current drive); does not change the current drive. Throws tu::Error
  // kPathNotFound when the directory does not exist.
  void changeDirectory(std::string_view path);
  // ChDrive: makes `letter` the current drive, at its own current directory.
  // Throws tu::Error kDeviceUnavailable when the drive's root does not exist.
  void changeDrive(char letter);

  // The current directory in Windows form ("W:\Quintaro\Updates", "W:\" at
  // a root), or the host path when it lies outside every drive.
  std::string currentDirectory() const;

  // Names of the normal files in the current directory that match `pattern`
  // ("*" and "?" as on Windows, without regard to case), sorted without
  // regard to case. A symbolic link is never followed and never among them;
  // `links`, when given, receives the names of the links that match, in the
  // same order.
  std::vector<std::string> findFiles(std::string_view pattern, std::vector<std::string>* links = nullptr) const;

 private:
  struct Location {
    std::optional<char> drive;            // empty: a host directory outside every drive
    std::vector<std::string> components;  // below the drive root, or the host path split
  };
  Location resolve(std::string_view path) const;
  std::string hostPathOf(const Location& location) const;

  std::function<std::string(char)> rootOf_;
  std::optional<char> currentDrive_;
  std::string hostDirectory_;  // used while currentDrive_ is empty
  std::map<char, std::vector<std::string>> driveDirectories_;
};

// Wildcard match of a file name, "*" and "?" as on Windows, without regard to
// case.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace tu
