#include "base/wide.h"

#include "base/utf8.h"

namespace tu {

namespace {

bool IsStandIn(char32_t cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

}  // namespace

std::u16string ToUtf16(std::string_view utf8, StrayBytes stray) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeNext(utf8, i);
    if (stray == StrayBytes::replace && cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view utf16, StrayBytes stray) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF && !(stray == StrayBytes::keep && IsStandIn(cp))) {
      cp = 0xFFFD;
    }
    // AppendUtf8 writes a stand-in U+DC80..U+DCFF back as its byte.
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace tu
