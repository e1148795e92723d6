#include "os/global_subs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tu {
namespace {

void SetComputerName(const char* value) {
#ifdef _WIN32
  _putenv_s("COMPUTERNAME", value ? value : "");  // an empty value unsets it
#else
  if (value) setenv("COMPUTERNAME", value, 1); else unsetenv("COMPUTERNAME");
#endif
}

TEST(GlobalSubs, ComputernameTrimsUpperCasesAndFallsBackToDemo) {
  struct Case {
    const char* value;  // nullptr: unset
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "DEMO"}, {"", "DEMO"}, {"   ", "DEMO"}, {" ordi7 ", "ORDI7"}, {"w2k", "W2K"}, {"Praxis-1", "PRAXIS-1"},
  };
  for (const Case& c : cases) {
    SetComputerName(c.value);
    EXPECT_EQ(computername(), c.expected) << (c.value ? c.value : "(unset)");
  }
  SetComputerName(nullptr);
}

TEST(GlobalSubs, PathnameofKeepsUpToTheLastBackslash) {
  const std::pair<const char*, const char*> cases[] = {
      {"W:\\Quintaro\\Quintaro.mdb", "W:\\Quintaro\\"},
      {"Quintaro.mdb", ""},
      {"W:\\", "W:\\"},
      {"", ""},
      {"\\\\server\\share\\a.mdb", "\\\\server\\share\\"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(pathnameof(path), expected) << path;
}

}  // namespace
}  // namespace tu
