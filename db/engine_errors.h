// The errors every engine raises alike, for the engines and the rules they
// share; the import sees only tu::Error.
#pragma once

#include <string>

#include "base/errors.h"

namespace tu::db {

// An engine's error: `number` with its standard description, then the
// engine's own `message`.
inline Error EngineError(int number, const std::string& message) {
  return Error(number, DescriptionOf(number) + ": " + message);
}

// The error of an operation on a connection that is closed.
inline Error ClosedDatabaseError() { return EngineError(kDatabaseMisuse, "Die Datenbank ist geschlossen"); }

// True for the errors after which the engine cannot complete the open
// transaction, whatever the caller meant to do with a failing statement:
// no memory, I/O error, damage, disk full.
inline bool EndsFile(int number) {
  return number == kDatabaseNoMemory || number == kDatabaseIoError || number == kDatabaseCorrupt ||
         number == kDatabaseFull;
}

}  // namespace tu::db
