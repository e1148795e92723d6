#include "os/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using test::TempDir;
using test::WriteFile;

std::vector<std::string> AllLines(TextFile& file) {
  std::vector<std::string> lines;
  while (!file.atEnd()) lines.push_back(file.readLine());
  return lines;
}

TEST(TextFileTest, SplitsLinesAtEveryLineEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\nb\nc\n", {"a", "b", "c"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"GESAMT\t1\t2\r\n7\t12,50\t13,40", {"GESAMT\t1\t2", "7\t12,50\t13,40"}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
      {"\xEF\xBB\xBF"
       "DATUM\r\n",
       {"DATUM"}},  // BOM dropped
      {"\xEF\xBB\xBF", {}},
  };
  for (const Case& c : cases) {
    TextFile file = TextFile::FromBytes(c.bytes, "t.txt");
    EXPECT_EQ(AllLines(file), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(TextFileTest, DecodesUtf8OrWindows1252) {
  struct Case {
    std::string bytes;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {"12,50 \xE2\x82\xAC\r\n", "12,50 €"},  // UTF-8
      {"12,50 \x80\r\n", "12,50 €"},          // Windows-1252
      {"Kassa M\xFCrz \x80\r\n", "Kassa Mürz €"},
      {"M\xC3\xBCrz\r\nGr\xFC\xDF"
       "e\r\n",
       "MÃ¼rz"},  // one invalid byte: all of it is 1252
      {"\xEF\xBB\xBF"
       "M\xC3\xBCrz",
       "Mürz"},
      {"\xEF\xBB\xBF"
       "M\xFCrz",
       "ï»¿Mürz"},  // a BOM in a 1252 file is text
  };
  for (const Case& c : cases) {
    TextFile file = TextFile::FromBytes(c.bytes, "t.txt");
    EXPECT_EQ(file.readLine(), c.firstLine) << testing::PrintToString(c.bytes);
  }
}

// The bytes of `text` as UTF-16 code units, little- or big-endian.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(TextFileTest, DecodesUtf16AfterItsByteOrderMark) {
  struct Case {
    std::u16string units;  // after the byte-order mark
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {u"", {}},
      {u"DATUM\t1.1.2026\r\n7\t12,50 €\r\n", {"DATUM\t1.1.2026", "7\t12,50 €"}},
      {u"M\u00fcrz\rGr\u00fc\u00dfe\n", {"Mürz", "Grüße"}},
      {u"\U0001F600", {"😀"}},       // a surrogate pair
      {u"a\xD83Dz", {"a\uFFFDz"}},  // a high surrogate alone
      {u"a\xDE00z", {"a\uFFFDz"}},  // a low surrogate alone
      {u"a\xDCE4", {"a\uFFFD"}},    // not a stray byte's stand-in
      {u"a\xD83D", {"a\uFFFD"}},    // cut short after the high surrogate
      {std::u16string(u"a\0b", 3), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    for (bool bigEndian : {false, true}) {
      const std::string bytes = (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16(c.units, bigEndian);
      SCOPED_TRACE(testing::PrintToString(bytes));
      TextFile file = TextFile::FromBytes(bytes, "t.txt");
      EXPECT_EQ(AllLines(file), c.lines);
    }
  }
  // A last byte without its partner.
  TextFile odd = TextFile::FromBytes(std::string("\xFF\xFEz\0z", 5), "t.txt");
  EXPECT_EQ(AllLines(odd), (std::vector<std::string>{"z\uFFFD"}));
}

TEST(TextFileTest, OpensFilesAndReportsTheMissingOnes) {
  TempDir dir;
  WriteFile(dir / "tarif1252.txt", "DATUM\t1.1.2026\r\n7\t12,50 \x80\r\n");
  WriteFile(dir / "tarifutf8.txt", "DATUM\t1.1.2026\n7\t12,50 \xE2\x82\xAC\n");
  for (const char* name : {"tarif1252.txt", "tarifutf8.txt"}) {
    TextFile file = TextFile::Open(dir / name, name);
    EXPECT_EQ(file.name(), name);
    EXPECT_EQ(AllLines(file), (std::vector<std::string>{"DATUM\t1.1.2026", "7\t12,50 €"})) << name;
  }

  std::filesystem::create_directory(dir / "tarifdir.txt");
  // A link is not followed, also when it names a regular file; a pipe is
  // not read (nor waited for).
  std::filesystem::create_symlink(dir / "tarifutf8.txt", dir / "tariflink.txt");
  ASSERT_EQ(mkfifo((dir / "tariffifo.txt").c_str(), 0600), 0);
  for (const char* name : {"missing.txt", "tarifdir.txt", "tariflink.txt", "tariffifo.txt"}) {
    try {
      TextFile::Open(dir / name, name);
      ADD_FAILURE() << "opened " << name;
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kFileNotFound);
      EXPECT_NE(error.description().find(name), std::string::npos) << error.description();
    }
  }
}

TEST(TextFileTest, RewindStartsAgainAtTheFirstLine) {
  TextFile file = TextFile::FromBytes("one\r\ntwo\rthree", "t.txt");
  EXPECT_EQ(file.lineNumber(), 0);
  EXPECT_EQ(file.readLine(), "one");
  EXPECT_EQ(file.readLine(), "two");
  EXPECT_EQ(file.lineNumber(), 2);
  file.rewind();
  EXPECT_EQ(file.lineNumber(), 0);
  EXPECT_EQ(file.position(), 0);
  EXPECT_EQ(AllLines(file), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(file.lineNumber(), 3);
  EXPECT_EQ(file.readLine(), "");  // at the end
  EXPECT_EQ(file.lineNumber(), 3);
  file.rewind();
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.readLine(), "one");
}

TEST(TextFileTest, PositionRunsUpToTheSize) {
  TextFile file = TextFile::FromBytes("ab\r\ncd\n\x80", "t.txt");  // the euro: three bytes decoded
  EXPECT_EQ(file.size(), 10);
  const std::vector<int64_t> positions = {4, 7, 10};
  for (int64_t expected : positions) {
    file.readLine();
    EXPECT_EQ(file.position(), expected);
  }
  EXPECT_TRUE(file.atEnd());
}

// The file is read a piece at a time: a line end, a character or a
// surrogate pair cut by the edge of a piece reads as when it is whole, and
// an invalid byte after the first piece still makes all of it Windows-1252.
TEST(TextFileTest, ReadsAcrossTheEdgesOfItsPieces) {
  constexpr size_t kPiece = 1 << 16;
  struct Case {
    std::string after;  // after a run of "x" that ends near a piece's edge
    std::vector<std::string> lines;  // their first line without that run
  };
  const std::vector<Case> cases = {
      {"\r\nb", {"", "b"}},
      {"\r\r\nb", {"", "", "b"}},
      {"\n\rb", {"", "", "b"}},
      {"\xE2\x82\xAC\r\n", {"€"}},
      {"\xF0\x9F\x98\x80", {"😀"}},
      {"\xE2\x82\xAC\n\xFC", {"â‚¬", "ü"}},
  };
  for (const Case& c : cases) {
    for (size_t run = kPiece - 4; run <= kPiece + 1; ++run) {
      SCOPED_TRACE(testing::PrintToString(c.after) + " after " + std::to_string(run));
      TextFile file = TextFile::FromBytes(std::string(run, 'x') + c.after, "t.txt");
      std::vector<std::string> expected = c.lines;
      expected.front().insert(0, std::string(run, 'x'));
      EXPECT_EQ(AllLines(file), expected);
      EXPECT_EQ(file.position(), file.size());
    }
  }
  for (size_t run = kPiece / 2 - 3; run <= kPiece / 2 + 1; ++run) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(std::to_string(run) + (bigEndian ? " big-endian" : " little-endian"));
      const std::u16string units = std::u16string(run, u'x') + u"\U0001F600\r\nz";
      TextFile file = TextFile::FromBytes((bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16(units, bigEndian), "t.txt");
      EXPECT_EQ(AllLines(file), (std::vector<std::string>{std::string(run, 'x') + "😀", "z"}));
      EXPECT_EQ(file.position(), file.size());
    }
  }
}

TEST(TextFileTest, AFileReadsAsItsBytesDo) {
  TempDir dir;
  std::string bytes = "DATUM\t1.1.2026\t31.12.2026\r\n";
  for (int i = 0; i < 20000; ++i) bytes += std::to_string(i) + "\t12,50 \x80\r\n";
  WriteFile(dir / "tarif.txt", bytes);
  TextFile file = TextFile::Open(dir / "tarif.txt", "tarif.txt");
  TextFile same = TextFile::FromBytes(bytes, "tarif.txt");
  EXPECT_EQ(file.size(), same.size());
  const std::vector<std::string> lines = AllLines(same);
  EXPECT_EQ(AllLines(file), lines);
  file.rewind();
  EXPECT_EQ(AllLines(file), lines);
}

TEST(TextFileTest, LongLinesAndManyLinesAreReadInLinearTime) {
  std::string bytes(2 * 1024 * 1024, 'x');
  bytes += "\r\n";
  for (int i = 0; i < 100000; ++i) bytes += "7\t12,50\r\n";
  const auto start = std::chrono::steady_clock::now();
  TextFile file = TextFile::FromBytes(bytes, "big.txt");
  EXPECT_EQ(file.readLine().size(), 2u * 1024 * 1024);
  int64_t lines = 1;
  while (!file.atEnd()) {
    ASSERT_EQ(file.readLine(), "7\t12,50");
    ++lines;
  }
  EXPECT_EQ(lines, 100001);
  // Linear work is a few milliseconds; quadratic work would take minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tu
