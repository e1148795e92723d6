// What the test drivers (the recording driver, the Jet driver) share at the
// edge of the ODBC API: UTF-16 text both ways, text handed out in pieces
// as SQLGetData and SQLDescribeColW hand it, and the text of a bound value.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/utf8.h"

namespace tu::test::driver {

inline std::string Narrow(const SQLWCHAR* text, SQLINTEGER length) {
  std::string out;
  if (!text) return out;
  if (length == SQL_NTS) {
    length = 0;
    while (text[length]) ++length;
  }
  for (SQLINTEGER i = 0; i < length; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    tu::AppendUtf8(out, cp);
  }
  return out;
}

inline std::basic_string<SQLWCHAR> Widen(const std::string& text) {
  std::basic_string<SQLWCHAR> out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = tu::DecodeNext(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (cp >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(cp);
    }
  }
  return out;
}

struct Binding {
  SQLSMALLINT cType = 0, sqlType = 0;
  SQLPOINTER value = nullptr;
  SQLLEN* length = nullptr;
};

// `text` into `buffer` of `bytes` bytes from code unit `offset` on, which
// moves past what was handed out; SQL_SUCCESS_WITH_INFO while more is left.
inline SQLRETURN ReturnText(const std::string& text, SQLPOINTER buffer, SQLLEN bytes, SQLLEN* length, size_t& offset) {
  const std::basic_string<SQLWCHAR> wide = Widen(text);
  const size_t left = wide.size() - std::min(offset, wide.size());
  if (length) *length = static_cast<SQLLEN>(left * sizeof(SQLWCHAR));
  if (offset > 0 && left == 0) return SQL_NO_DATA;
  const size_t room = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(SQLWCHAR) - 1 : 0;
  const size_t count = std::min(left, room);
  if (buffer && bytes > 0) {
    std::memcpy(buffer, wide.data() + offset, count * sizeof(SQLWCHAR));
    static_cast<SQLWCHAR*>(buffer)[count] = 0;
  }
  offset += count;
  if (count < left) return SQL_SUCCESS_WITH_INFO;
  offset = wide.size() + 1;  // the next call finds no data
  return SQL_SUCCESS;
}

// The value of `binding` as text ("NULL" for null).
inline std::string TextOfBinding(const Binding& binding) {
  if (!binding.length || *binding.length == SQL_NULL_DATA) return "NULL";
  switch (binding.cType) {
    case SQL_C_WCHAR: {
      const SQLINTEGER units = *binding.length == SQL_NTS ? SQL_NTS : static_cast<SQLINTEGER>(*binding.length / 2);
      return Narrow(static_cast<const SQLWCHAR*>(binding.value), units);
    }
    case SQL_C_SLONG:
      return std::to_string(*static_cast<const SQLINTEGER*>(binding.value));
    case SQL_C_BIT:
      return std::to_string(*static_cast<const unsigned char*>(binding.value));
    case SQL_C_TYPE_TIMESTAMP: {
      const auto& t = *static_cast<const SQL_TIMESTAMP_STRUCT*>(binding.value);
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
      std::string out = text;
      if (t.hour || t.minute || t.second) {
        std::snprintf(text, sizeof text, " %02d:%02d:%02d", t.hour, t.minute, t.second);
        out += text;
      }
      return out;
    }
  }
  return "(C type " + std::to_string(binding.cType) + ")";
}

}  // namespace tu::test::driver
