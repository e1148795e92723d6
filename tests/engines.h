// Tests that run on both engines: a suite derived from
// ::testing::TestWithParam<test::Engine> builds its practice databases with
// GetParam() (test::CreatePracticeDatabase, test::PracticeDrive) and is
// instantiated once for SQLite and once for the test server.
#pragma once

#include <gtest/gtest.h>

#include "tests/test_support.h"

#define INSTANTIATE_ON_BOTH_ENGINES(suite)                                                                      \
  INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                                      \
                           ::testing::Values(::tu::test::Engine::sqlite, ::tu::test::Engine::postgres),         \
                           [](const ::testing::TestParamInfo<::tu::test::Engine>& info) {                       \
                             return ::tu::test::NameOf(info.param);                                             \
                           })
