#include "db/registry.h"

namespace tu::db {

namespace {

// Filled while the program starts, before main: constructed on first use.
std::vector<EngineEntry>& Engines() {
  static std::vector<EngineEntry> engines;
  return engines;
}

}  // namespace

RegisterEngine::RegisterEngine(EngineEntry engine) { Engines().push_back(engine); }

const std::vector<EngineEntry>& RegisteredEngines() { return Engines(); }

}  // namespace tu::db
