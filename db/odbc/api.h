// The ODBC 3 API as the engine uses it: the driver manager's headers
// (unixODBC on Linux, odbc32 on Windows), wide-character functions only.
// Only db/odbc/ includes this header.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
