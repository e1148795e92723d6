// SHA-256 of a byte string, for naming a tariff file by its content in the
// run's record.
#pragma once

#include <string>
#include <string_view>

namespace tu {

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace tu
