// Names the database and the tariff file the run is on, for the progress
// display of the front end (UserInterface::showWork).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace tu {

// A user interface in front of another one that passes everything through.
// The import asks "Möchten Sie die Tarife <file> in die Datenbank <path>
// einspielen)?" before it reads a file; when that question comes for the
// database the run is at, the front end is told the database's file name
// and the tariff file's name first.
class WorkNames : public UserInterface {
 public:
  // `inner` must outlive this object.
  explicit WorkNames(UserInterface& inner) : inner_(inner) {}

  // The database (Windows path) that the next import handles.
  void startDatabase(const std::string& dbPath) { dbPath_ = dbPath; }

  void logstr(const std::string& message) override { inner_.logstr(message); }
  void setStatus(const std::string& text) override { inner_.setStatus(text); }
  void pumpEvents() override { inner_.pumpEvents(); }
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title = "") override;
  void setPointer(Pointer pointer) override { inner_.setPointer(pointer); }
  void showProgress(int64_t done, int64_t total) override { inner_.showProgress(done, total); }
  void showWork(const std::string& database, const std::string& file) override { inner_.showWork(database, file); }

 private:
  UserInterface& inner_;
  std::string dbPath_;
};

}  // namespace tu
