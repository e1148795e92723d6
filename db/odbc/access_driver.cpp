#include "db/odbc/access_driver.h"

#include "base/text.h"
#include "db/file_start.h"
#include "db/odbc/handle.h"
#include "db/odbc/wide.h"
#include "os/settings.h"

namespace tu::db::odbc {

namespace {

bool Contains(const std::string& upper, const char* part) { return upper.find(part) != std::string::npos; }

// The native error numbers of the Access driver (Jet and ACE alike), with
// SQLSTATE HY000, for the causes of a failed open.
enum class Cause { heldOrNoRights, held, password, missingFile, missingFolder, noRights, unreadable, none };

Cause CauseOf(long native) {
  switch (native) {
    case -1032:  // cannot open the file: opened exclusively by another user, or no permission to view its data
      return Cause::heldOrNoRights;
    case -1102:  // could not use the file: already in use
    case -1104:  // could not lock the file
    case -1036:  // the database is opened exclusively by another user
      return Cause::held;
    case -1905:  // not a valid password
      return Cause::password;
    case -1811:  // could not find the file
      return Cause::missingFile;
    case -1023:  // not a valid path
    case -1044:  // not a valid file name
      return Cause::missingFolder;
    case -1907:  // no permission to use the object
    case -1034:  // the file is read-only for this user, or the share forbids writing
      return Cause::noRights;
    case -1206:  // unrecognized database format
    case -1028:  // cannot open the database: not one the driver recognizes, or damaged
      return Cause::unreadable;
    default:
      return Cause::none;
  }
}

}  // namespace

AccessFormat AccessFormatOf(const std::string& hostPath) {
  const std::string head = FileStart(hostPath, 0x15);
  if (head.size() < 0x15 || !StartsAsAccess(head)) return AccessFormat::unknown;
  if (head.compare(4, 15, "Standard ACE DB") == 0) return AccessFormat::ace;
  switch (head[0x14]) {
    case 0:
      return AccessFormat::jet3;
    case 1:
      return AccessFormat::jet4;
    default:
      return AccessFormat::unknown;
  }
}

DriverFamily FamilyOf(const std::string& name) {
  const std::string upper = UpperCase(name);
  if (Contains(upper, "*.ACCDB")) return DriverFamily::ace;
  if (Contains(upper, "ACCESS") && Contains(upper, "(*.MDB)")) return DriverFamily::jet;
  return DriverFamily::other;
}

std::vector<std::string> InstalledDrivers() {
  std::vector<std::string> names;
  Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  if (!env) return names;
  SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
    SQLWCHAR description[512], attributes[2048];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    const SQLRETURN rc = SQLDriversW(env.get(), direction, description, 512, &descriptionLength, attributes, 2048,
                                     &attributesLength);
    if (!SQL_SUCCEEDED(rc)) return names;
    names.push_back(Narrow(description, std::min<size_t>(static_cast<size_t>(descriptionLength), 511)));
  }
}

std::optional<std::string> ChooseAccessDriver(const std::vector<std::string>& installed, AccessFormat format,
                                              const std::string& setting) {
  const std::string wanted = UpperCase(setting);
  if (!setting.empty()) {
    for (const std::string& name : installed) {
      if (UpperCase(name) == wanted) return name;
    }
    return std::nullopt;
  }
  for (const DriverFamily family : {DriverFamily::jet, DriverFamily::ace}) {
    if (family == DriverFamily::jet && format == AccessFormat::ace) continue;
    for (const std::string& name : installed) {
      if (FamilyOf(name) == family) return name;
    }
  }
  return std::nullopt;
}

std::string AccessDriverSetting() { return ReadSetting("Access", "Treiber"); }

std::string NeededDriver(AccessFormat format, int bits) {
  if (format != AccessFormat::ace && bits == 32) return "Microsoft Access Driver (*.mdb)";
  return "Microsoft Access Driver (*.mdb, *.accdb)";
}

Error AccessOpenError(const Error& error, const std::vector<Diagnostic>& records, AccessFormat format,
                      DriverFamily family, bool writable) {
  const std::string& text = error.description();
  Cause cause = Cause::none;
  for (const Diagnostic& record : records) {
    if (record.sqlState == "HYT00" || record.sqlState == "HYT01") cause = Cause::held;
    if (record.sqlState.starts_with("28")) cause = Cause::password;
    if (cause == Cause::none) cause = CauseOf(record.nativeError);
    if (cause != Cause::none) break;
  }
  switch (cause) {
    case Cause::heldOrNoRights:
      if (!writable) return Error(kDatabaseCantOpen, text).withKind(ErrorKind::kNoFileRights);
      [[fallthrough]];
    case Cause::held:
      return Error(kDatabaseBusy, text).withKind(ErrorKind::kLockedByOther);
    case Cause::password:
      return Error(kDatabaseCantOpen, text).withKind(ErrorKind::kDatabasePassword);
    case Cause::missingFile:
    case Cause::missingFolder:
      return Error(kDatabaseCantOpen, text).withKind(ErrorKind::kFileMissing);
    case Cause::noRights:
      return Error(kDatabaseCantOpen, text).withKind(ErrorKind::kNoFileRights);
    case Cause::unreadable:
      // ACE 15 and later no longer open Access 97 files, which Jet does.
      if (format == AccessFormat::jet3 && family == DriverFamily::ace)
        return Error(kDatabaseCantOpen, text).withKind(ErrorKind::kUnsupportedFormat);
      return Error(kDatabaseCorrupt, text).withKind(ErrorKind::kDamaged);
    case Cause::none:
      break;
  }
  return Error(kDatabaseCantOpen, text).withKind(error.kind(), error.object());
}

}  // namespace tu::db::odbc
