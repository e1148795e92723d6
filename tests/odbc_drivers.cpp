// The ODBC drivers of the tests, registered for this test program alone: a
// temporary odbcinst.ini (ODBCSYSINI) names psqlODBC as "PostgreSQL
// Unicode", the recording driver (tests/recording_driver) as "Tarifupdate
// Recorder" and the Jet driver (tests/jet_driver) under the name that German
// Windows gives its Access driver, "Microsoft Access-Treiber (*.mdb)", the
// only Access driver there is: the program must find it by what it is. An
// empty odbc.ini (ODBCINI) keeps the user's DSNs out. The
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
                                         "\n\n[Tarifupdate Recorder]\nDriver=" + TARIFUPDATE_RECORDING_DRIVER + "\n"
#ifdef TARIFUPDATE_JET_DRIVER
                                         "\n[Microsoft Access-Treiber (*.mdb)]\nDriver=" TARIFUPDATE_JET_DRIVER "\n"
#endif
    );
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
