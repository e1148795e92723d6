// Small text helpers. All text in memory is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace tu {

// Removes leading and trailing blanks (spaces only, as the original Trim).
std::string_view TrimBlanks(std::string_view s);

// Upper case for the letters of Latin-1, Latin Extended-A, Greek and
// Cyrillic; other characters, and bytes that are not UTF-8, are unchanged.
// Independent of the host locale.
std::string UpperCase(std::string_view utf8);
// The same for one code point.
char32_t UpperCaseOf(char32_t cp);

// Equal without regard to case, by UpperCase.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Decodes Windows-1252 bytes (0x80 is the euro sign) into UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// The text after the first `marker` in `text`, up to the next blank, quote
// or bracket; empty when the marker is not there.
std::string WordAfter(std::string_view text, std::string_view marker);

}  // namespace tu
