// UTF-16, the encoding of the Win32 API and of the ODBC API's wide
// functions: text in memory is UTF-8 and becomes UTF-16 only at such a call,
// and back. The one codec of the program.
//
// A byte that is not UTF-8 (which the UTF-8 decoder reads as its stand-in
// U+DC80 + byte) is kept or replaced, as the caller says:
// - StrayBytes::keep, for names of the system (paths, window texts): the byte
//   becomes that lone surrogate in UTF-16, and a lone surrogate
//   U+DC80..U+DCFF from the system comes back as its byte, so the round trip
//   keeps every byte;
// - StrayBytes::replace, for text that a database stores: U+FFFD either way,
//   as no database could store the byte as it is.
// Any other lone surrogate reads as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tu {

enum class StrayBytes { keep, replace };

std::u16string ToUtf16(std::string_view utf8, StrayBytes stray = StrayBytes::keep);
std::string FromUtf16(std::u16string_view utf16, StrayBytes stray = StrayBytes::keep);

#ifdef _WIN32
// The same with the wide strings of the Win32 API (wchar_t is 16 bits there).
inline std::wstring Wide(std::string_view utf8) {
  const std::u16string text = ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}
inline std::string Narrow(std::wstring_view wide) {
  return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}
#endif

}  // namespace tu
