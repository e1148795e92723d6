// The wildcard matcher in both of its syntaxes.
#include "base/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/like_cases.h"

namespace tu {
namespace {

TEST(Wildcard, JetLikeSyntax) {
  for (const test::LikeCase& c : test::kLikeCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(WildcardMatch(c.pattern, c.text, WildcardSyntax::jetLike), c.matches);
  }
}

struct Case {
  std::string pattern;
  std::string text;
  bool fileName;  // whether it matches as a file-name pattern
  bool jetLike;   // and as a pattern of LIKE
};

TEST(Wildcard, FileNameSyntaxKnowsOnlyStarAndQuestionMark) {
  const std::vector<Case> cases = {
      {"tarif*.txt", "TARIF1.TXT", true, true},
      {"tarif?.txt", "tarifü.txt", true, true},  // one character, two bytes
      {"tarif?.txt", "tarif12.txt", false, false},
      {"a**c", "abc", true, true},
      {"#", "1", false, true},
      {"#", "#", true, false},
      {"tarif[12].txt", "tarif1.txt", false, true},
      {"tarif[12].txt", "tarif[12].txt", true, false},
      {"[!a]", "b", false, true},
      {"[!a]", "[!A]", true, false},
      {"*", "", true, true},
      {"?", "", false, false},
      {"*a*a*a*a*a*a*a*a*a*c", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false, false},
      {"*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.text);
    EXPECT_EQ(WildcardMatch(c.pattern, c.text, WildcardSyntax::fileName), c.fileName);
    EXPECT_EQ(WildcardMatch(c.pattern, c.text, WildcardSyntax::jetLike), c.jetLike);
  }
}

TEST(Wildcard, BytesThatAreNotUtf8MatchOnlyThemselves) {
  const std::vector<Case> cases = {
      // A stray byte is one character for "?" and equals the same byte.
      {"tarif?.txt", "tarif\xE4.txt", true, true},
      {"tarif\xE4.txt", "TARIF\xE4.TXT", true, true},
      {"tarif\xE4.txt", "tarif\xC4.txt", false, false},
      {"tarif\xE4.txt", "tarifä.txt", false, false},
      {"\xC3", "\xC3\xA4", false, false},
      {"\xC3*", "\xC3\xA4", false, false},
      {"\xC3?", "\xC3\xA4", false, false},
      {"??", "\xC3\xA4", false, false},
      {"?", "\xC3\xA4", true, true},
      // An overlong form is two stray bytes, not the letter it spells.
      {"A", "\xC1\x81", false, false},
      {"??", "\xC1\x81", true, true},
      {"[\x80-\xFF]", "\xE4", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pattern) + " / " + testing::PrintToString(c.text));
    EXPECT_EQ(WildcardMatch(c.pattern, c.text, WildcardSyntax::fileName), c.fileName);
    EXPECT_EQ(WildcardMatch(c.pattern, c.text, WildcardSyntax::jetLike), c.jetLike);
  }
}

TEST(Wildcard, CodePointsWithoutRegardToCase) {
  EXPECT_TRUE(WildcardMatch(U"straße", U"STRAßE", WildcardSyntax::fileName));
  EXPECT_TRUE(WildcardMatch(U"[а-я]*", U"Жилина", WildcardSyntax::jetLike));
  EXPECT_FALSE(WildcardMatch(U"[а-я]", U"1", WildcardSyntax::jetLike));
}

}  // namespace
}  // namespace tu
