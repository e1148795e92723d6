#include "base/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tu {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(TextTest, TrimBlanksRemovesSpacesOnly) {
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"  ordi7 ", "ordi7"},
      {"a b", "a b"},
      {"\tW2K\t", "\tW2K\t"},  // tabs are not blanks
      {" x\n", "x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimBlanks(c.input), c.expected) << "[" << c.input << "]";
}

TEST(TextTest, UpperCaseMapsLettersOfTheSupportedScripts) {
  const std::vector<Case> cases = {
      {"ordi7", "ORDI7"},
      {"Mixed Case 123 !?", "MIXED CASE 123 !?"},
      {"äöü", "ÄÖÜ"},
      {"ß", "ß"},  // no single-letter capital
      {"straße", "STRAßE"},
      {"é à ç ñ ø þ", "É À Ç Ñ Ø Þ"},
      {"÷", "÷"},  // division sign is no letter
      {"×", "×"},
      {"ÿ", "Ÿ"},
      {"µ", "\u039C"},  // the micro sign's capital is the Greek Mu
      {"ı ſ", "I S"},
      {"ǆ ǅ Ǆ", "Ǆ Ǆ Ǆ"},
      {"ﬁ", "ﬁ"},  // no single-letter capital
      {"ā ą č ď ę ğ ķ ľ ł ń ň ő œ ř ś š ş ţ ť ů ű ź ż ž", "Ā Ą Č Ď Ę Ğ Ķ Ľ Ł Ń Ň Ő Œ Ř Ś Š Ş Ţ Ť Ů Ű Ź Ż Ž"},
      {"ĸ ŉ", "ĸ ŉ"},
      {"Ä Č Ž", "Ä Č Ž"},  // capitals stay
      {"αβγ ωψ σς άέήίόύώ", "ΑΒΓ ΩΨ ΣΣ ΆΈΉΊΌΎΏ"},
      {"ΐ", "ΐ"},
      {"привет ёж ђ џ", "ПРИВЕТ ЁЖ Ђ Џ"},
      {"ґ ӂ ӑ ԯ", "Ґ Ӂ Ӑ Ԯ"},
      {"€ 中文 😀", "€ 中文 😀"},
      {"ա ა ꭰ ḁ ａ 𐐨", "Ա Ა Ꭰ Ḁ Ａ 𐐀"},  // Armenian, Georgian, Cherokee, Latin Extended Additional, fullwidth, Deseret
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(c.input), c.expected) << c.input;
}

TEST(TextTest, UpperCasePassesInvalidBytesThrough) {
  const std::vector<Case> cases = {
      {"a\xE4"
       "b",
       "A\xE4"
       "B"},                               // a Latin-1 ä byte, not UTF-8
      {"\xC3", "\xC3"},                    // truncated sequence
      {"\xC3\xA4\xFF", "\xC3\x84\xFF"},    // valid ä, then a stray byte
      {"\xC0\xA1x", "\xC0\xA1X"},          // overlong form of "!"
      {"\xED\xA0\x80z", "\xED\xA0\x80Z"},  // surrogate
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(c.input), c.expected);
}

TEST(TextTest, EqualsNoCase) {
  struct Pair {
    std::string a, b;
    bool equal;
  };
  const std::vector<Pair> cases = {
      {"Tarife", "TARIFE", true},   {"FlagGelöscht", "FLAGGELÖSCHT", true},
      {"Währung", "wÄhrung", true}, {"Kassen", "Kasse", false},
      {"ß", "SS", false},           {"", "", true},
      {"Straße", "STRASSE", false}, {"ÿ", "Ÿ", true},
  };
  for (const Pair& c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(TextTest, Cp1252ToUtf8) {
  const std::vector<Case> cases = {
      {"", ""},
      {"Tarif 12,50", "Tarif 12,50"},
      {"\x80", "€"},
      {"12,50 \x80", "12,50 €"},
      {"\xE4\xF6\xFC\xDF\xC4\xD6\xDC", "äöüßÄÖÜ"},
      {"\x82\x83\x84\x85\x86\x87", "‚ƒ„…†‡"},
      {"\x88\x89\x8A\x8B\x8C\x8E", "ˆ‰Š‹ŒŽ"},
      {"\x91\x92\x93\x94\x95\x96\x97", "‘’“”•–—"},
      {"\x98\x99\x9A\x9B\x9C\x9E\x9F", "˜™š›œžŸ"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xA9\xB5\xFF", "\xC2\xA0©µÿ"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    const std::string decoded = Cp1252ToUtf8(c.input);
    EXPECT_EQ(decoded, c.expected) << testing::PrintToString(c.input);
    EXPECT_TRUE(IsValidUtf8(decoded));
  }
}

TEST(TextTest, Cp1252ToUtf8KeepsEveryByteApart) {
  // Each byte becomes one character of its own: no byte is lost or merged.
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string decoded = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    EXPECT_TRUE(IsValidUtf8(decoded)) << b;
    EXPECT_TRUE(seen.insert(decoded).second) << b;
  }
}

}  // namespace
}  // namespace tu
