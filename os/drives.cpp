#include "os/drives.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "base/wildcard.h"
#include "os/env.h"

namespace tu {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text; std::filesystem takes and gives them in their UTF-8
// form, which Windows would otherwise read in its ANSI code page.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// Applies "." and ".." to `components`, as Windows does: lexically, and
// never above the root.
void AppendNormalised(std::vector<std::string>& components, const std::vector<std::string>& added) {
  for (const std::string& component : added) {
    if (component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
}

// `root` without trailing slashes, "/" kept.
std::string TrimRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Host paths are joined with the host's own separator: "/" on POSIX, "\\" on
// Windows, where a driver may take a path with both for no path at all.
std::string Join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && IsSeparator(directory.back())) return directory + name;
  return directory + static_cast<char>(fs::path::preferred_separator) + name;
}

// Replaces each component that does not exist as written by the one entry of
// its directory that matches it without regard to case. Stops at the first
// component that has no such unique entry: nothing below it can exist.
void LookUpComponents(const std::string& base, std::vector<std::string>& components) {
  std::string directory = base;
  for (std::string& component : components) {
    std::string candidate = Join(directory, component);
    if (!Env::Default().exists(candidate)) {
      std::vector<DirectoryEntry> entries;
      if (!Env::Default().listDirectory(directory, entries)) return;
      const std::string wanted = UpperCase(component);
      std::optional<std::string> match;
      for (DirectoryEntry& entry : entries) {
        if (UpperCase(entry.name) != wanted) continue;
        if (match) return;  // more than one: none of them is meant
        match = std::move(entry.name);
      }
      if (!match) return;
      component = *match;
      candidate = Join(directory, component);
    }
    directory = std::move(candidate);
  }
}

// Whether `path` lies at or below `root` (both absolute and normal); the
// components below the root.
bool IsBelow(const fs::path& path, const fs::path& root, std::vector<std::string>& below) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    if (r->empty()) continue;  // the empty last element of "/a/b/"
    if (p == path.end() || *p != *r) return false;
    ++p;
  }
  below.clear();
  for (; p != path.end(); ++p) {
    if (!p->empty()) below.push_back(Utf8Of(*p));
  }
  return true;
}

fs::path Canonical(const std::string& path) { return PathOf(Env::Default().canonicalPath(path)); }

bool IsDirectory(const std::string& path) { return Env::Default().isDirectory(path); }

// A name the Windows path syntax cannot name as a single component: a
// backslash or a colon would be read as a separator or a drive.
bool IsWindowsName(const std::string& name) { return name.find_first_of("\\:") == std::string::npos; }

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return WildcardMatch(pattern, name, WildcardSyntax::fileName);
}

Drives::Drives(std::function<std::string(char)> rootOf, std::string hostCwd) : rootOf_(std::move(rootOf)) {
  const fs::path cwd = Canonical(hostCwd);
  // The drive whose root holds the working directory most closely, when
  // roots lie inside one another.
  size_t bestDepth = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root = rootOf_(letter);
    if (root.empty() || !IsDirectory(root)) continue;
    const fs::path canonicalRoot = Canonical(root);
    std::vector<std::string> below;
    if (!IsBelow(cwd, canonicalRoot, below)) continue;
    const size_t depth = static_cast<size_t>(std::distance(canonicalRoot.begin(), canonicalRoot.end()));
    if (currentDrive_ && depth <= bestDepth) continue;
    currentDrive_ = letter;
    bestDepth = depth;
    driveDirectories_[letter] = std::move(below);
  }
  if (currentDrive_) {
    // Only the drive chosen keeps the working directory.
    for (auto it = driveDirectories_.begin(); it != driveDirectories_.end();) {
      it = it->first == *currentDrive_ ? std::next(it) : driveDirectories_.erase(it);
    }
  } else {
    hostDirectory_ = Utf8Of(cwd);
  }
}

Drives Drives::FromEnvironment() {
  Drives drives([](char letter) { return Env::Default().driveRoot(letter); }, Env::Default().currentDirectory());
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (drives.currentDrive_ == letter) continue;
    const std::string directory = Env::Default().driveDirectory(letter);
    // Only an absolute path of that very drive counts.
    if (directory.size() < 3 || UpperLetter(directory[0]) != letter || directory[1] != ':' ||
        !IsSeparator(directory[2])) {
      continue;
    }
    drives.driveDirectories_[letter] = drives.resolve(directory).components;
  }
  return drives;
}

void Drives::setRoot(char letter, const std::string& hostRoot) {
  rootOf_ = [previous = rootOf_, letter, hostRoot](char asked) { return asked == letter ? hostRoot : previous(asked); };
}

Drives::Location Drives::resolve(std::string_view path) const {
  Location location;
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    const char letter = UpperLetter(path[0]);
    path.remove_prefix(2);
    location.drive = letter;
    if (path.empty() || !IsSeparator(path.front())) {
      auto it = driveDirectories_.find(letter);
      if (it != driveDirectories_.end()) location.components = it->second;
    }
  } else if (!path.empty() && IsSeparator(path.front())) {
    // Rooted: the root of the current drive, or the host's root while the
    // current directory lies outside every drive.
    location.drive = currentDrive_;
  } else if (currentDrive_) {
    location.drive = currentDrive_;
    auto it = driveDirectories_.find(*currentDrive_);
    if (it != driveDirectories_.end()) location.components = it->second;
  } else {
    location.components = SplitComponents(hostDirectory_);
  }
  AppendNormalised(location.components, SplitComponents(path));
  LookUpComponents(location.drive ? TrimRoot(rootOf_(*location.drive)) : "/", location.components);
  return location;
}

std::string Drives::hostPathOf(const Location& location) const {
  std::string path = location.drive ? TrimRoot(rootOf_(*location.drive)) : "/";
  for (const std::string& component : location.components) path = Join(path, component);
  return path;
}

std::string Drives::hostPath(std::string_view path) const { return hostPathOf(resolve(path)); }

bool Drives::isNormalFile(std::string_view path) const {
  const Location location = resolve(path);
  if (location.components.empty() || location.components.back().front() == '.') return false;
  return Env::Default().isRegularFile(hostPathOf(location));
}

void Drives::changeDirectory(std::string_view path) {
  Location location = resolve(path);
  if (!IsDirectory(hostPathOf(location))) throw Error(kPathNotFound).withContext(std::string(path));
  if (location.drive) {
    driveDirectories_[*location.drive] = std::move(location.components);
  } else {
    hostDirectory_ = hostPathOf(location);
  }
}

void Drives::changeDrive(char letter) {
  letter = UpperLetter(letter);
  if (!IsLetter(letter) || !IsDirectory(rootOf_(letter))) {
    throw Error(kDeviceUnavailable).withContext(std::string(1, letter) + ":");
  }
  currentDrive_ = letter;
}

std::string Drives::currentDirectory() const {
  if (!currentDrive_) return hostDirectory_;
  std::string text = std::string(1, *currentDrive_) + ":\\";
  auto it = driveDirectories_.find(*currentDrive_);
  if (it != driveDirectories_.end()) {
    for (size_t i = 0; i < it->second.size(); ++i) {
      if (i) text += '\\';
      text += it->second[i];
    }
  }
  return text;
}

namespace {

void SortWithoutCase(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(UpperCase(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

}  // namespace

std::vector<std::string> Drives::findFiles(std::string_view pattern, std::vector<std::string>* links) const {
  const std::string directory = hostPath(".");
  std::vector<std::string> names, linkNames;
  std::vector<DirectoryEntry> entries;
  if (!Env::Default().findFiles(directory, std::string(pattern), entries)) return names;
  for (DirectoryEntry& entry : entries) {
    std::string& name = entry.name;
    if (name.empty() || name.front() == '.' || !IsWindowsName(name)) continue;
    if (entry.symbolicLink) {
      linkNames.push_back(std::move(name));
    } else if (entry.regularFile) {
      names.push_back(std::move(name));
    }
  }
  SortWithoutCase(names);
  SortWithoutCase(linkNames);
  if (links) *links = std::move(linkNames);
  return names;
}

}  // namespace tu
