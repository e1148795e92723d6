#include "base/german.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tu {
namespace {

TEST(GermanNumber, GroupsThousandsWithPoints) {
  const struct {
    int64_t number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1.000"},
      {30000, "30.000"},
      {1234567, "1.234.567"},
      {-1234, "-1.234"},
      {-999, "-999"},
      {std::numeric_limits<int64_t>::min(), "-9.223.372.036.854.775.808"},
  };
  for (const auto& c : cases) EXPECT_EQ(GermanNumber(c.number), c.text) << c.number;
}

}  // namespace
}  // namespace tu
