// The one wildcard matcher: file-name patterns as Windows searches them and
// the patterns of Jet's LIKE.
//
// Both syntaxes compare without regard to case, each code point of pattern
// and text taken by UpperCaseOf, and match the whole text:
// - fileName: "*" any run of characters (none included), "?" exactly one;
//   every other character stands for itself.
// - jetLike: also "#" one digit 0-9, and "[...]" one character of a set:
//   "[abc]" any of them, "[a-z]" a range (both ends included), "[!a-z]" any
//   character not in the set; a set may mix single characters and ranges.
//   "[" without a later "]" stands for itself; within a set "*", "?" and "#"
//   stand for themselves, "!" only negates as the first character and when
//   more than it follows, "-" makes a range only between two characters, and
//   "[]" matches nothing. "%" and "_" are plain characters.
// Text that is not UTF-8 is matched by the rule of base/utf8.h: a stray
// byte equals only the same byte.
#pragma once

#include <string_view>

namespace tu {

enum class WildcardSyntax { fileName, jetLike };

// Whether all of `text` matches `pattern`.
bool WildcardMatch(std::u32string_view pattern, std::u32string_view text, WildcardSyntax syntax);
// The same on UTF-8 text.
bool WildcardMatch(std::string_view pattern, std::string_view text, WildcardSyntax syntax);

}  // namespace tu
