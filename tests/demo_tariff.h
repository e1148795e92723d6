// The demo tariff file (demo/tarif-demo.txt) as the demo, the window tests
// and the screenshots use it: in Windows-1252 with CR LF, as the practices
// get it, valid for the whole of one year.
#pragma once

#include <string>

#include "tests/test_support.h"

namespace tu::test {

// The demo file for `year`: the placeholder JJJJ replaced by it.
inline std::string DemoTariffFile(int year) {
  std::string text = ReadFile(TARIFUPDATE_DEMO_TARIFF);
  const std::string y = std::to_string(year);
  for (size_t at = text.find("JJJJ"); at != std::string::npos; at = text.find("JJJJ", at + y.size()))
    text.replace(at, 4, y);
  return text;
}

}  // namespace tu::test
