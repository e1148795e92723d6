#include "app/run.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "app/work_names.h"
#include "import/import_tariffs.h"
#include "platform/errors.h"

namespace tu {

namespace {

// The report of an error that ends the program. By the time it is shown the
// open transaction has been rolled back, as the import unwound.
int ReportRuntimeError(UserInterface& ui, const Error& error) {
  ui.setPointer(Pointer::normal);
  ui.messageBox(RuntimeErrorMessage(error), Icon::critical, Buttons::ok);
  return 1;
}

// Every database lies on drive W:. Without its root the share is not
// mapped, and the user learns that instead of a run that ends without a word.
bool DriveConnected(UserInterface& ui, const Drives& drives) {
  const std::string root = drives.hostPath("W:\\");
  std::error_code error;
  if (std::filesystem::is_directory(root, error)) return true;
  ui.messageBox("Laufwerk W: ist nicht verbunden (" + root +
                    ").\r\nBinden Sie die Freigabe der Praxis dort ein oder nennen Sie ihr Verzeichnis in "
                    "TARIFUPDATE_DRIVE_W.",
                Icon::critical, Buttons::ok);
  return false;
}

}  // namespace

int RunSequence(UserInterface& ui, Drives& drives) {
  if (!DriveConnected(ui, drives)) return 1;
  WorkNames named(ui);
  try {
    for (const char* dbPath : kDatabasePaths) {
      named.startDatabase(dbPath);
      ImportTariffs(named, drives, dbPath);
    }
    return 0;
  } catch (const Error& error) {
    return ReportRuntimeError(ui, error);
  } catch (const std::bad_alloc&) {
    return ReportRuntimeError(ui, Error(kOutOfMemory));
  } catch (const std::exception& unexpected) {
    return ReportRuntimeError(ui, Error(kInternal).withContext(unexpected.what()));
  }
}

}  // namespace tu
