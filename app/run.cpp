#include "app/run.h"

#include <exception>
#include <new>
#include <string>

#include "import/import_tariffs.h"
#include "platform/errors.h"

namespace tu {

namespace {

// The report of an error that ends the program. By the time it is shown the
// open transaction has been rolled back, as the import unwound.
int ReportRuntimeError(UserInterface& ui, const Error& error) {
  ui.setPointer(Pointer::normal);
  ui.messageBox("Laufzeitfehler " + std::to_string(error.number()) + ": " + error.description(),
                Icon::critical, Buttons::ok);
  return 1;
}

}  // namespace

int RunSequence(UserInterface& ui, Drives& drives) {
  try {
    for (const char* dbPath : kDatabasePaths) ImportTariffs(ui, drives, dbPath);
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
