// Which ODBC driver opens an Access file, and what its failures mean.
//
// Windows ships the Jet driver for .mdb files as a 32-bit driver only, and
// names it in its own language ("Microsoft Access Driver (*.mdb)",
// "Microsoft Access-Treiber (*.mdb)"); the Access Database Engine (ACE,
// "... (*.mdb, *.accdb)") comes with Office in the bitness of Office. The
// driver is therefore chosen by what the installed drivers are, not by one
// name, and the setting "Treiber" in "[Access]" can name it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "db/odbc/diagnostics.h"

namespace tu::db::odbc {

// The format of an Access file by its header: the engine's name at byte 4
// and its version at byte 0x14.
enum class AccessFormat {
  jet3,     // Access 97 (version 0)
  jet4,     // Access 2000 to 2003 (version 1)
  ace,      // "Standard ACE DB": Access 2007 and later, an .accdb file
  unknown,  // a Jet header with a version this program does not know
};
AccessFormat AccessFormatOf(const std::string& hostPath);

enum class DriverFamily {
  jet,    // the Jet driver for .mdb that Windows ships (odbcjt32.dll)
  ace,    // the Access Database Engine for .mdb and .accdb
  other,  // no Access driver
};
// The family of the driver called `name`: ACE names "*.accdb" among its
// files, Jet names only "(*.mdb)" and Access, in whatever language.
DriverFamily FamilyOf(const std::string& name);

// The drivers the driver manager lists (SQLDriversW), by name.
std::vector<std::string> InstalledDrivers();

// The driver that opens a file of `format`: the one `setting` names where
// it is set (and installed); else the first Jet driver for an .mdb file,
// then the first ACE one; an .accdb file needs ACE. Nullopt when none fits.
std::optional<std::string> ChooseAccessDriver(const std::vector<std::string>& installed, AccessFormat format,
                                              const std::string& setting);

// The setting that names the driver ("[Access]", "Treiber"; empty when not
// set).
std::string AccessDriverSetting();

// The driver this Windows would need for a file of `format`, for a program
// of `bits` (32 or 64) bits: the Jet driver of Windows for an .mdb file in a
// 32-bit program, else ACE.
std::string NeededDriver(AccessFormat format, int bits);

// The error of an open through the Access driver of `family` that failed
// with `error`, from the driver's diagnostics `records` (Jet reports most
// failures as SQLSTATE HY000 with a native error number of its own): held
// by another program, a wrong database password, a missing file or
// folder, missing rights, a damaged file, a format the driver cannot open.
// `writable` tells, for a failure that may mean either, whether this user
// may write the file (then another program holds it). The error keeps the
// driver's words as description.
Error AccessOpenError(const Error& error, const std::vector<Diagnostic>& records, AccessFormat format,
                      DriverFamily family, bool writable);

}  // namespace tu::db::odbc
