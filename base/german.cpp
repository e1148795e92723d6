#include "base/german.h"

namespace tu {

std::string GermanNumber(int64_t number) {
  const bool negative = number < 0;
  const std::string digits =
      std::to_string(negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number));
  std::string text = negative ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
    text += digits[i];
  }
  return text;
}

}  // namespace tu
