// The first line of a connection file, as every server engine reads it
// before it decides whether the line is its connection string.
#include "db/connection_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tu::db {
namespace {

TEST(ConnectionFiles, TheFirstLineThatIsNeitherEmptyNorACommentCounts) {
  const std::string longest(kLongestConnectionLine, 'x');
  struct Case {
    std::string label, bytes;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {"one line", "host=server dbname=q\n", "host=server dbname=q"},
      {"no line feed at the end", "odbc:DSN=P", "odbc:DSN=P"},
      {"comments, blank lines, CR LF", "# Praxis\r\n\r\n \t # Server\r\n  odbc:DSN=P \t\r\n# end\r\n", "odbc:DSN=P"},
      {"only the first counts", "dbname=a\ndbname=b\n", "dbname=a"},
      {"a # later in the line", "dbname=a # not a comment\n", "dbname=a # not a comment"},
      {"byte-order mark", "\xEF\xBB\xBFhost=server\r\n", "host=server"},
      {"byte-order mark before a comment", "\xEF\xBB\xBF# Praxis\nhost=server", "host=server"},
      {"byte-order mark before a blank", "\xEF\xBB\xBF  host=server", "host=server"},
      {"a byte-order mark later is text", "# Praxis\n\xEF\xBB\xBFhost=server", "\xEF\xBB\xBFhost=server"},
      {"the longest line", longest + "\n", longest},
      {"the longest line, CR LF", longest + "\r\n", longest},
      {"the longest line after a comment", "# Praxis\n" + longest + "\nmore", longest},
      {"the longest line after a byte-order mark", "\xEF\xBB\xBF" + longest, longest},
      {"empty", "", std::nullopt},
      {"only a byte-order mark", "\xEF\xBB\xBF", std::nullopt},
      {"half a byte-order mark", "\xEF\xBB", "\xEF\xBB"},
      {"only blanks and comments", "  \t\r\n# host=x\n\n#", std::nullopt},
      {"a line too long", longest + "x\n", std::nullopt},
      {"a line too long, CR LF", longest + "x\r\n", std::nullopt},
      {"the longest line, a bare CR", longest + "\rx\n", longest},
      {"bare CR line ends", "# Praxis\r\rhost=server password=geheim\rhost=x\r", "host=server password=geheim"},
      {"mixed line ends", "# Praxis\r\n\n# Server\rodbc:DSN=P\r\nx", "odbc:DSN=P"},
      {"a line too long, blanks around it", "  " + longest + "  \n", std::nullopt},
      {"a comment too long", "#" + longest + "\nhost=server\n", std::nullopt},
      {"a comment too long after a byte-order mark", "\xEF\xBB\xBF#" + longest + "\nhost=server\n", std::nullopt},
      {"binary", std::string("host=\0x\n", 8), std::nullopt},
      {"binary in a comment before", std::string("# \0\nhost=server\n", 16), std::nullopt},
      {"binary after the line is not read", std::string("host=server\n\0", 13), "host=server"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::WriteFile(dir / "Quintaro.mdb", c.bytes);
    const std::optional<std::string> line = FirstConnectionLine(dir / "Quintaro.mdb");
    ASSERT_EQ(line.has_value(), c.line.has_value());
    // Shortened: the longest lines would fill the screen.
    if (line) {
      EXPECT_TRUE(*line == *c.line) << line->substr(0, 40) << "... (" << line->size() << " bytes)";
    }
  }
  EXPECT_EQ(FirstConnectionLine(dir / "fehlt.mdb"), std::nullopt);
  EXPECT_EQ(FirstConnectionLine(dir.path().string()), std::nullopt);  // a folder
}

TEST(ConnectionFiles, TrimLineRemovesSpacesTabsAndCarriageReturns) {
  struct Case {
    std::string text, trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""}, {" \t\r", ""}, {" \tDSN=P\r", "DSN=P"}, {"a b", "a b"}, {"\na\n", "\na\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimLine(c.text), c.trimmed) << "[" << c.text << "]";
}

}  // namespace
}  // namespace tu::db
