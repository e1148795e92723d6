// Errors of tarifupdate: a number and a German description.
//
// Every failure that the program reports travels as tu::Error. The numbers of
// conversion and file errors are those of the original runtime; database
// errors are 3000 plus the engine's primary result code. The table of all
// numbers lives in errors.cpp.
#pragma once

#include <stdexcept>
#include <string>

namespace tu {

enum ErrorNumber : int {
  kInvalidArgument = 5,     // "Unzulässiger Prozeduraufruf oder ungültiges Argument"
  kOverflow = 6,            // "Überlauf"
  kOutOfMemory = 7,         // "Nicht genügend Speicher"
  kTypeMismatch = 13,       // "Typen unverträglich"
  kInternal = 51,           // "Interner Fehler"
  kFileNotFound = 53,       // "Datei nicht gefunden"
  kDeviceUnavailable = 68,  // "Gerät nicht verfügbar"
  kPathNotFound = 76,       // "Pfad nicht gefunden"
  kDatabaseError = 3000,    // plus SQLite's primary result code
  kDatabaseFailed = 3001,   // SQLITE_ERROR: a statement failed
  kDatabaseAborted = 3004,  // SQLITE_ABORT: the engine abandoned the transaction
  kDatabaseBusy = 3005,     // SQLITE_BUSY: another connection holds the file
  kDatabaseLocked = 3006,   // SQLITE_LOCKED
  kDatabaseNoMemory = 3007, // SQLITE_NOMEM
  kDatabaseReadOnly = 3008, // SQLITE_READONLY
  kDatabaseIoError = 3010,  // SQLITE_IOERR
  kDatabaseCorrupt = 3011,  // SQLITE_CORRUPT
  kDatabaseFull = 3013,     // SQLITE_FULL
  kDatabaseCantOpen = 3014, // SQLITE_CANTOPEN
  kDatabaseConstraint = 3019,  // SQLITE_CONSTRAINT: a NOT NULL, key or check rule
  kDatabaseMisuse = 3021,   // SQLITE_MISUSE: no current row, a closed connection
  kDatabaseNotADb = 3026,   // SQLITE_NOTADB
};

// The standard description of `number`, as the table lists it; for a number
// the table does not know, "Anwendungs- oder objektdefinierter Fehler".
std::string DescriptionOf(int number);

class Error;

// The report of an error that ends the program, as both front ends show it:
// "Laufzeitfehler <number>: <description>".
std::string RuntimeErrorMessage(const Error& error);

class Error : public std::runtime_error {
 public:
  // An error with the standard description of `number`.
  explicit Error(int number);
  Error(int number, std::string description);

  int number() const { return number_; }
  const std::string& description() const { return description_; }

  // The same error with `context` appended to the description, as
  // "<description> (<context>)"; used where a low-level error gains its
  // file, line or statement.
  Error withContext(const std::string& context) const;

 private:
  int number_;
  std::string description_;
};

}  // namespace tu
