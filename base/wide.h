// UTF-16, the encoding of the Win32 API: text in memory is UTF-8 and becomes
// UTF-16 only at a Win32 call, and back.
//
// The round trip keeps every byte: a byte that is not UTF-8 (which the UTF-8
// decoder reads as its stand-in U+DC80 + byte) becomes that lone surrogate in
// UTF-16, and a lone surrogate U+DC80..U+DCFF from the system comes back as
// its byte. Any other lone surrogate reads as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tu {

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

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
