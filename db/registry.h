// The engines that Database::Open asks, in the order they registered. Each
// engine registers itself once, by a RegisterEngine object at namespace
// scope in a unit of its own folder; the build links every engine it has
// (CMake: TARIFUPDATE_<ENGINE>) whole, so that the object is there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/database.h"

namespace tu::db {

struct EngineEntry {
  const char* name;
  // The database at `hostPath` (an existing regular file) opened by this
  // engine in `mode`; null when the engine does not recognise what lies
  // there. Throws when it does and the open fails.
  std::unique_ptr<Database> (*open)(const std::string& hostPath, OpenMode mode);
  // True when what lies at `hostPath` is this engine's, spells out a
  // password and may be read by others (ShowsPasswordToOthers); null for an
  // engine whose files hold no password.
  bool (*showsPasswordToOthers)(const std::string& hostPath) = nullptr;
};

class RegisterEngine {
 public:
  explicit RegisterEngine(EngineEntry engine);
};

const std::vector<EngineEntry>& RegisteredEngines();

}  // namespace tu::db
