#include "base/errors.h"

#include <utility>

namespace tu {

namespace {

struct Entry {
  int number;
  const char* description;
};

// Every error number the program raises, with its standard description.
constexpr Entry kErrors[] = {
    {kInvalidArgument, "Unzulässiger Prozeduraufruf oder ungültiges Argument"},
    {kOverflow, "Überlauf"},
    {kOutOfMemory, "Nicht genügend Speicher"},
    {kTypeMismatch, "Typen unverträglich"},
    {kInternal, "Interner Fehler"},
    {kFileNotFound, "Datei nicht gefunden"},
    {kDeviceUnavailable, "Gerät nicht verfügbar"},
    {kPathNotFound, "Pfad nicht gefunden"},
    {kDatabaseError, "Datenbankfehler"},
    {kDatabaseFailed, "Die Anweisung ist fehlgeschlagen"},
    {kDatabaseAborted, "Die Transaktion wurde abgebrochen"},
    {kDatabaseBusy, "Die Datenbank wird von einem anderen Programm verwendet"},
    {kDatabaseLocked, "Die Tabelle ist gesperrt"},
    {kDatabaseNoMemory, "Nicht genügend Speicher für die Datenbank"},
    {kDatabaseReadOnly, "Die Datenbank ist schreibgeschützt"},
    {kDatabaseIoError, "Ein-/Ausgabefehler beim Zugriff auf die Datenbank"},
    {kDatabaseCorrupt, "Die Datenbank ist beschädigt"},
    {kDatabaseFull, "Der Datenträger ist voll"},
    {kDatabaseCantOpen, "Die Datenbank kann nicht geöffnet werden"},
    {kDatabaseConstraint, "Die Änderung verletzt eine Regel der Datenbank"},
    {kDatabaseMisuse, "Unzulässiger Zugriff auf die Datenbank"},
    {kDatabaseNotADb, "Die Datei ist keine Datenbank"},
};

}  // namespace

std::string DescriptionOf(int number) {
  for (const Entry& entry : kErrors) {
    if (entry.number == number) return entry.description;
  }
  if (number > kDatabaseError && number < kDatabaseError + 256) return "Datenbankfehler";
  return "Anwendungs- oder objektdefinierter Fehler";
}

std::string RuntimeErrorMessage(const Error& error) {
  return "Laufzeitfehler " + std::to_string(error.number()) + ": " + error.description();
}

Error::Error(int number) : Error(number, DescriptionOf(number)) {}

Error::Error(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

Error Error::withContext(const std::string& context) const {
  Error error(number_, description_ + " (" + context + ")");
  error.kind_ = kind_;
  error.object_ = object_;
  error.objectTable_ = objectTable_;
  return error;
}

Error Error::withKind(ErrorKind kind, std::string object, std::string objectTable) const {
  Error error = *this;
  error.kind_ = kind;
  error.object_ = std::move(object);
  error.objectTable_ = std::move(objectTable);
  return error;
}

}  // namespace tu
