// The ODBC drivers of the tests, registered for this test program alone: a
// temporary odbcinst.ini (ODBCSYSINI) names psqlODBC as "PostgreSQL
// Unicode" and the recording driver (tests/recording_driver) as "Tarifupdate
// Recorder", and an empty odbc.ini (ODBCINI) keeps the user's DSNs out. The
// programs the tests start inherit both. Nothing is written to /etc.
#include <cstdlib>
#include <string>

#include "tests/test_support.h"

#if TARIFUPDATE_HAVE_ODBC

namespace tu::test {
namespace {

class OdbcDrivers {
 public:
  OdbcDrivers() {
    WriteFile(dir_ / "odbcinst.ini", std::string("[PostgreSQL Unicode]\nDriver=") + TARIFUPDATE_PSQLODBC +
                                         "\n\n[Tarifupdate Recorder]\nDriver=" + TARIFUPDATE_RECORDING_DRIVER + "\n");
    WriteFile(dir_ / "odbc.ini", "");
    setenv("ODBCSYSINI", dir_.path().c_str(), 1);
    setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
  }

 private:
  TempDir dir_;
};

const OdbcDrivers drivers;

}  // namespace
}  // namespace tu::test

#endif
