// Small text helpers. All text in memory is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tu {

// Removes leading and trailing blanks: spaces only, never tabs, which
// separate the fields of a tariff file.
std::string_view TrimBlanks(std::string_view s);

// Upper case by the simple case mapping of Unicode, one letter to one
// letter, for every letter that has a simple capital (µ, ı, ǆ and ǅ, ÿ
// among them); other characters, and bytes that are not UTF-8, are
// unchanged. Independent of the host locale.
std::string UpperCase(std::string_view utf8);
// The same for one code point.
char32_t UpperCaseOf(char32_t cp);

// ASCII letters in lower case; every other byte unchanged.
std::string AsciiLower(std::string_view text);

// Equal without regard to case, by UpperCase.
bool EqualsNoCase(std::string_view a, std::string_view b);

// How Visible shows the characters that have a visible form of their own.
struct VisibleOptions {
  bool tabAsArrow = false;      // TAB as U+2192 "→" (a page would fold it into a blank); else kept
  bool keepLineFeeds = false;   // LF stays a line break; else its control picture
  bool replaceInvalid = false;  // each byte that is no UTF-8 as U+FFFD; else kept
};

// `text` with its control characters made visible, so that no text from a
// tariff file or a file name can retitle, recolour or rewrite a terminal:
// C0 controls other than TAB as the control pictures U+2400..U+241F (ESC as
// U+241B "␛", CR as U+240D), DEL as U+2421 "␡", and each C1 control U+0080+x
// in its seven-bit form, U+241B followed by the character 0x40+x (CSI U+009B
// as "␛["). Everything else stays as it is.
std::string Visible(std::string_view text, VisibleOptions options = {});

// Decodes Windows-1252 bytes (0x80 is the euro sign) into UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// The text after the first `marker` in `text`, up to the next blank, quote
// or bracket; empty when the marker is not there.
std::string WordAfter(std::string_view text, std::string_view marker);

}  // namespace tu
