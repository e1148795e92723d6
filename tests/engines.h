// Tests that run on every engine of the build: a suite derived from
// ::testing::TestWithParam<test::Engine> builds its practice databases with
// GetParam() (test::CreatePracticeDatabase, test::PracticeDrive) and is
// instantiated once for each engine of kEngines.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_support.h"

namespace tu::test {

// The engines the tests run on: those the build has (CMake's
// TARIFUPDATE_<ENGINE>). The next engine is one line here; the comparison
// between the engines (engine_parity_test.cpp) holds each to the first.
inline const std::vector<Engine> kEngines = {
#if TARIFUPDATE_HAVE_SQLITE
    Engine::sqlite,
#endif
#if TARIFUPDATE_HAVE_POSTGRES
    Engine::postgres,
#endif
#if TARIFUPDATE_HAVE_ODBC && TARIFUPDATE_HAVE_POSTGRES
    Engine::odbcPostgres,  // the test server through ODBC and psqlODBC
#endif
#if TARIFUPDATE_HAVE_ODBC && TARIFUPDATE_HAVE_SQLITE
    Engine::access,  // an Access file through ODBC and the tests' Jet driver
#endif
};

// The rows of the engine tests: Kassen whose abbreviations need quoting and
// an umlaut, and two tariffs.
inline const char* kEngineRows =
    "INSERT INTO Kassen VALUES (1, 'A', 'Kasse A', 0), (2, 'O''Neil', 'Kasse B', 0), (3, 'Öbb', 'Kasse C', 0);"
    "INSERT INTO Tarife VALUES (1, 1, '2025-01-01', 10, 0, 0, 0, 'EUR'), (1, 2, '2025-01-01', 20, 0, 0, 0, 'EUR');";

}  // namespace tu::test

#define INSTANTIATE_ON_ENGINES(suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(::tu::test::kEngines),                  \
                           [](const ::testing::TestParamInfo<::tu::test::Engine>& info) {              \
                             return ::tu::test::NameOf(info.param);                                     \
                           })
