// Text at the edge of the ODBC API: the wide functions take and give
// SQLWCHAR, UTF-16 code units both on Windows and with unixODBC; inside the
// program text is UTF-8. The codec is the program's one (base/wide.h), with
// the bytes that are not UTF-8 replaced by U+FFFD both ways, as no database
// could store them as they are.
#pragma once

#include <string>
#include <string_view>

#include "base/wide.h"
#include "db/odbc/api.h"

namespace tu::db::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

using WideString = std::basic_string<SQLWCHAR>;

// ASCII, most of what goes through, is copied unit by unit; other text
// goes through the codec.
inline WideString Widen(std::string_view utf8) {
  WideString wide(utf8.size(), 0);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x80) {
      const std::u16string text = ToUtf16(utf8, StrayBytes::replace);
      return WideString(text.begin(), text.end());
    }
    wide[i] = byte;
  }
  return wide;
}

inline std::string Narrow(const SQLWCHAR* text, size_t length) {
  std::string utf8(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= 0x80) return FromUtf16(std::u16string(text, text + length), StrayBytes::replace);
    utf8[i] = static_cast<char>(text[i]);
  }
  return utf8;
}
inline std::string Narrow(const WideString& text) { return Narrow(text.data(), text.size()); }

}  // namespace tu::db::odbc
