// Errors of tarifupdate: a number and a German description.
//
// Every failure that the program reports travels as tu::Error. Conversion and
// file errors keep the numbers that the practices' Windows programs report
// for them (5, 6, 13, 53, 76); the database
// errors from 3000 on are the program's own table, onto which each engine
// maps its codes (the numbers are part of the console protocol: they stay).
// The table of all numbers lives in errors.cpp. Where the engine knows more
// from its own codes (a missing table, a lock held by another), the error
// also carries an ErrorKind.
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
  kDatabaseError = 3000,    // a database error the table does not name
  kDatabaseFailed = 3001,   // a statement failed
  kDatabaseAborted = 3004,  // the engine abandoned the transaction
  kDatabaseBusy = 3005,     // another connection holds the database
  kDatabaseLocked = 3006,   // a table is locked
  kDatabaseNoMemory = 3007, // the engine ran out of memory
  kDatabaseReadOnly = 3008, // the database takes no writes
  kDatabaseIoError = 3010,  // reading or writing failed, or the connection was lost
  kDatabaseCorrupt = 3011,  // the database is damaged
  kDatabaseFull = 3013,     // the disk is full
  kDatabaseCantOpen = 3014, // the database cannot be opened
  kDatabaseConstraint = 3019,  // a NOT NULL, key or check rule
  kDatabaseMisuse = 3021,   // no current row, a closed connection
  kDatabaseNotADb = 3026,   // the file is no database
};

// What a database error says beyond its number, where the engine knows it
// from its own codes.
enum class ErrorKind {
  kNone,
  kMissingTable,   // object(): the table
  kMissingColumn,  // object(): the column; objectTable(): its table, where known
  kLockedByOther,  // another connection or program holds the database or a table
  kConnectionLost, // the connection to the server ended
  kLoginRefused,   // the server wants a password that was not given
  kNotADatabase,   // what lies at the path is no database
  kAccessDatabase, // an Access (Jet) database, and no engine of this build opens one
  kNoPermission,   // the server refused a right the operation needs (TEMPORARY, a table)
  kServerUnreachable,  // no connection to the server came about (not a refused login)
  // The Access driver's causes of a failed open. kAccessDatabase's object()
  // names the driver that would open the file, where the engine knows it.
  kDatabasePassword,   // the Access database has a password
  kFileMissing,        // the Access driver finds no file or folder at the path
  kNoFileRights,       // the user may not read or write the file or its folder (the share)
  kDamaged,            // the file is damaged
  kUnsupportedFormat,  // the driver cannot open a file of this format (Access 97 on ACE 15 or newer)
  kDriverUnfit,        // object(): a driver on which a file cannot be stored all or nothing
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
  ErrorKind kind() const { return kind_; }
  // The missing table or column of kMissingTable and kMissingColumn, as the
  // engine names it; empty where it does not.
  const std::string& object() const { return object_; }
  const std::string& objectTable() const { return objectTable_; }

  // The same error of kind `kind`, about `object` (of `objectTable`).
  Error withKind(ErrorKind kind, std::string object = "", std::string objectTable = "") const;

  // The same error with `context` appended to the description, as
  // "<description> (<context>)"; used where a low-level error gains its
  // file, line or statement. The kind stays.
  Error withContext(const std::string& context) const;

 private:
  int number_;
  std::string description_;
  ErrorKind kind_ = ErrorKind::kNone;
  std::string object_, objectTable_;
};

}  // namespace tu
