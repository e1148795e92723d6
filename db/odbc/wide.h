// Text at the edge of the ODBC API: the wide functions take and give
// SQLWCHAR, UTF-16 code units both on Windows and with unixODBC; inside the
// program text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "db/odbc/api.h"

namespace tu::db::odbc {

using WideString = std::basic_string<SQLWCHAR>;

// The UTF-16 form of `utf8`. Bytes that are not UTF-8 become U+FFFD, as no
// database could store them as they are.
WideString Widen(std::string_view utf8);

// The UTF-8 form of `length` code units at `text`; a surrogate without its
// partner becomes U+FFFD.
std::string Narrow(const SQLWCHAR* text, size_t length);
inline std::string Narrow(const WideString& text) { return Narrow(text.data(), text.size()); }

}  // namespace tu::db::odbc
