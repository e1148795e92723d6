#include "base/german.h"

namespace tu {

std::string GermanNumber(int64_t number) {
  const bool negative = number < 0;
  std::string digits = std::to_string(negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number));
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return (negative ? "-" : "") + digits;
}

}  // namespace tu
