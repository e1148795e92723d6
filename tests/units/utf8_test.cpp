// The UTF-8 decoder and encoder and their rule for bytes that are not UTF-8.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tu {
namespace {

TEST(Utf8, IsValidUtf8IsStrict) {
  struct Validity {
    std::string bytes;
    bool valid;
  };
  const std::vector<Validity> cases = {
      {"", true},
      {"plain ASCII\t\r\n", true},
      {std::string("nul\0inside", 10), true},
      {"\xC3\xA4", true},          // ä
      {"\xE2\x82\xAC", true},      // €
      {"\xF0\x9F\x98\x80", true},  // 😀
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xEF\xBB\xBF"
       "x",
       true},                       // BOM
      {"\xE4", false},              // Latin-1 ä
      {"\x80", false},              // lone continuation byte
      {"\xC3", false},              // truncated
      {"\xE2\x82", false},          // truncated
      {"\xC0\xAF", false},          // overlong "/"
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // U+D800
      {"\xED\xBF\xBF", false},      // U+DFFF
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFE", false},
      {"\xC3\x28", false},  // second byte no continuation
  };
  for (const Validity& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

struct DecodeCase {
  std::string bytes;
  std::u32string codePoints;
};

TEST(Utf8, WellFormedTextDecodesAndEveryOtherByteStandsForItself) {
  const std::vector<DecodeCase> cases = {
      {"", U""},
      {"Tarif", U"Tarif"},
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", U"ä€😀"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"a\xE4z", U"a\xDCE4z"},                            // Windows-1252 ä
      {"\xC0\x80", U"\xDCC0\xDC80"},                      // overlong U+0000
      {"\xC1\x81", U"\xDCC1\xDC81"},                      // overlong "A"
      {"\xE0\x80\xAF", U"\xDCE0\xDC80\xDCAF"},            // overlong "/"
      {"\xF0\x82\x82\xAC", U"\xDCF0\xDC82\xDC82\xDCAC"},  // overlong "€"
      {"\xED\xA0\x80", U"\xDCED\xDCA0\xDC80"},            // surrogate U+D800
      {"\xED\xB3\xA4", U"\xDCED\xDCB3\xDCA4"},            // U+DCE4 written out is no stand-in
      {"\xF4\x90\x80\x80", U"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", U"\xDCF8\xDC88\xDC80\xDC80\xDC80"},
      {"\xE2\x82", U"\xDCE2\xDC82"},  // cut short
      {"\xC3(", U"\xDCC3("},          // no continuation byte
      {"\x80\xC3\xA4", U"\xDC80ä"},   // continuation byte alone
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeUtf8(c.bytes), c.codePoints);
    EXPECT_EQ(EncodeUtf8(c.codePoints), c.bytes);
  }
}

TEST(Utf8, DecodeNextMovesPastOneCharacterOrOneByte) {
  const std::string text = "\xC3\xA4\xC3x\xF0\x9F\x98\x80";
  std::vector<size_t> positions;
  for (size_t i = 0; i < text.size();) {
    DecodeNext(text, i);
    positions.push_back(i);
  }
  EXPECT_EQ(positions, (std::vector<size_t>{2, 3, 4, 8}));
}

TEST(Utf8, EveryTwoBytesSurviveDecodingAndEncoding) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string bytes = {static_cast<char>(a), static_cast<char>(b)};
      const std::u32string decoded = DecodeUtf8(bytes);
      ASSERT_EQ(EncodeUtf8(decoded), bytes) << a << " " << b;
      // Valid exactly when no byte had to stand for itself.
      bool standIn = false;
      for (char32_t cp : decoded) standIn = standIn || (cp >= 0xDC80 && cp <= 0xDCFF);
      ASSERT_EQ(IsValidUtf8(bytes), !standIn) << a << " " << b;
    }
  }
}

TEST(Utf8, SurrogatesAndValuesBeyondUnicodeEncodeAsReplacement) {
  for (char32_t cp : {char32_t{0xD800}, char32_t{0xDBFF}, char32_t{0xDC00}, char32_t{0xDC7F}, char32_t{0xDFFF},
                      char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<uint32_t>(cp));
    std::string out;
    AppendUtf8(out, cp);
    EXPECT_EQ(out, "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace tu
