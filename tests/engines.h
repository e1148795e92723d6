// Tests that run on every engine: a suite derived from
// ::testing::TestWithParam<test::Engine> builds its practice databases with
// GetParam() (test::CreatePracticeDatabase, test::PracticeDrive) and is
// instantiated once for each engine of kEngines.
#pragma once

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace tu::test {

// Every engine the tests run on; the comparison between the engines
// (engine_parity_test.cpp) holds each of them to the first.
inline constexpr Engine kEngines[] = {
    Engine::sqlite,
    Engine::postgres,
};

}  // namespace tu::test

#define INSTANTIATE_ON_BOTH_ENGINES(suite)                                                                      \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(::tu::test::kEngines),                         \
                           [](const ::testing::TestParamInfo<::tu::test::Engine>& info) {                       \
                             return ::tu::test::NameOf(info.param);                                             \
                           })
