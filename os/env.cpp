#include "os/env.h"

#include <atomic>

#include "base/wildcard.h"

namespace tu {

namespace {

std::atomic<Env*> chosen{nullptr};

}  // namespace

Env& Env::Default() {
  Env* env = chosen.load(std::memory_order_acquire);
  return env ? *env : SystemEnv();
}

void Env::SetDefault(Env* env) { chosen.store(env, std::memory_order_release); }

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
