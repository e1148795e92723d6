#include "os/env.h"

#include <atomic>
#include <mutex>

#include "base/wildcard.h"

namespace tu {

namespace {

std::atomic<Env*> chosen{nullptr};

std::mutex guardedMutex;
std::vector<GuardedFile>& Guarded() {
  static std::vector<GuardedFile> files;
  return files;
}

}  // namespace

Env& Env::Default() {
  Env* env = chosen.load(std::memory_order_acquire);
  return env ? *env : SystemEnv();
}

void Env::SetDefault(Env* env) { chosen.store(env, std::memory_order_release); }

void GuardFiles(std::vector<GuardedFile> files) {
  const std::lock_guard lock(guardedMutex);
  Guarded() = std::move(files);
}

std::vector<GuardedFile> GuardedFiles() {
  const std::lock_guard lock(guardedMutex);
  return Guarded();
}

// A link first, since what it names is never looked at; of the others the
// database says the most.
std::string RuleRefusal(const PlaceFound& found) {
  if (found.link) return kRefusedLink;
  if (!found.regular) return "an der Stelle liegt keine gewöhnliche Datei (ein Verzeichnis, eine Pipe oder ein Gerät)";
  if (!found.guardedAs.empty()) return "die Datei ist die Datenbank " + found.guardedAs;
  if (found.names > 1) return "die Datei hat weitere Namen (eine harte Verknüpfung)";
  return "";
}

bool Env::findFiles(const std::string& path, const std::string& pattern, std::vector<DirectoryEntry>& entries) {
  std::vector<DirectoryEntry> all;
  if (!listDirectory(path, all)) return false;
  for (DirectoryEntry& entry : all) {
    if (WildcardMatch(pattern, entry.name, WildcardSyntax::fileName)) entries.push_back(std::move(entry));
  }
  return true;
}

Date Today() {
  const LocalTime now = Env::Default().localNow();
  return Date{now.year, now.month, now.day};
}

}  // namespace tu
