#include "db/odbc/wide.h"

#include "base/utf8.h"

namespace tu::db::odbc {

static_assert(sizeof(SQLWCHAR) == 2, "the driver manager's wide characters are UTF-16");

WideString Widen(std::string_view utf8) {
  WideString out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeNext(utf8, i);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a stand-in for a stray byte
    if (cp < 0x10000) {
      out.push_back(static_cast<SQLWCHAR>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<SQLWCHAR>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

std::string Narrow(const SQLWCHAR* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace tu::db::odbc
