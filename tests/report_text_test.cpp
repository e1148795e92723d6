// The report's texts: amounts and dates in German notation, and text from a
// tariff file with its control characters made visible.
#include "import/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tu {
namespace {

TEST(ReportText, AmountsDatesAndVisibleText) {
  const std::pair<int64_t, const char*> amounts[] = {{125000, "12,50"}, {124997, "12,4997"}, {0, "0,00"},
                                                     {-32500, "-3,25"}, {5, "0,0005"},       {10000000, "1000,00"}};
  for (const auto& [units, text] : amounts) EXPECT_EQ(GermanAmount(Money::FromUnits(units)), text) << units;
  EXPECT_EQ(GermanDate(Date{2026, 3, 1}), "1.3.2026");
  const std::pair<std::string, std::string> texts[] = {
      {"GESMAT\tAA", "GESMAT→AA"},
      {"a\x1b[31mb", "a␛[31mb"},
      {"\x7f", "␡"},
      {"zwei\r\nZeilen", "zwei␍␊Zeilen"},
      {"N\xc3\x96GKK", "NÖGKK"},
      // C1 controls in their seven-bit form, as on a terminal: CSI, NEL.
      {"\xc2\x9b"
       "2J \xc2\x85",
       "␛[2J ␛E"},
      {"x\xff"
       "y",
       "x\xEF\xBF\xBDy"},
      {"\xe2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [text, shown] : texts) EXPECT_EQ(ShownInReport(text), shown) << text;
}

}  // namespace
}  // namespace tu
