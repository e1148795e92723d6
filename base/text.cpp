#include "base/text.h"

#include <algorithm>

#include <cstdint>
#include <iterator>

#include "base/upper_case_table.h"

namespace tu {

// Simple upper-case mapping of one code point, one letter to one letter,
// for every letter that has such a capital. Letters whose capital is more
// than one letter (ß, ŉ, ΐ) stay.
char32_t UpperCaseOf(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
  const auto* end = std::end(kUpperCasePairs);
  const auto* found = std::lower_bound(std::begin(kUpperCasePairs), end, cp,
                                       [](const UpperCasePair& pair, char32_t c) { return pair.small < c; });
  return found != end && found->small == cp ? found->capital : cp;
}

namespace {

// Windows-1252 characters of the bytes 0x80..0x9F. The five bytes the code
// page leaves undefined map to the C1 control of the same value, as Windows
// itself does, so that no byte is lost.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

std::string UpperCase(std::string_view utf8) {
  // Most names and abbreviations are plain ASCII.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  // Bytes that are not UTF-8 decode to stand-ins, which have no capital and
  // encode back to the same bytes.
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendUtf8(out, UpperCaseOf(DecodeNext(utf8, i)));
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

std::string Visible(std::string_view text, VisibleOptions options) {
  constexpr char32_t kPictures = 0x2400, kDelPicture = 0x2421, kEscPicture = 0x241B, kArrow = 0x2192;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = DecodeNext(text, i);
    if (cp == '\t') {
      if (options.tabAsArrow) {
        AppendUtf8(out, kArrow);
      } else {
        out += '\t';
      }
    } else if (cp == '\n' && options.keepLineFeeds) {
      out += '\n';
    } else if (cp < 0x20) {
      AppendUtf8(out, kPictures + cp);
    } else if (cp == 0x7F) {
      AppendUtf8(out, kDelPicture);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      AppendUtf8(out, kEscPicture);
      out += static_cast<char>(cp - 0x40);
    } else if (cp >= 0xDC80 && cp <= 0xDCFF && options.replaceInvalid) {
      AppendUtf8(out, 0xFFFD);  // the stand-in of a byte that is no UTF-8
    } else {
      out.append(text, start, i - start);
    }
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);  // 0xA0..0xFF are the Latin-1 characters
    }
  }
  return out;
}

std::string WordAfter(std::string_view text, std::string_view marker) {
  const size_t at = text.find(marker);
  if (at == std::string_view::npos) return "";
  const size_t start = at + marker.size();
  const size_t end = text.find_first_of(" \"'()", start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace tu
