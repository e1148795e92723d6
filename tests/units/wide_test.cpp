#include "base/wide.h"

#include <gtest/gtest.h>

#include <string>

namespace tu {
namespace {

TEST(Wide, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"W:\\Quintaro\\Updates", u"W:\\Quintaro\\Updates"},
      {"W:\\Praxis M\xc3\xbcller\\tarif\xc3\x84rzte.txt", u"W:\\Praxis M\u00fcller\\tarif\u00c4rzte.txt"},
      {"\xe2\x82\xac 12,50", u"\u20ac 12,50"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},  // beyond the BMP: a surrogate pair
      {"a\xfc" "b", u"a\xdcfc" "b"},        // a byte that is not UTF-8: its stand-in
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(FromUtf16(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Wide, LoneSurrogatesFromTheSystemReadAsReplacement) {
  EXPECT_EQ(FromUtf16(u"a\xd800" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(FromUtf16(u"a\xdc00"), "a\xef\xbf\xbd");
  EXPECT_EQ(FromUtf16(std::u16string(1, u'\xdbff')), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace tu
