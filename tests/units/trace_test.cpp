// The statement trace's records: statements with their parameters written
// in as literals.
#include "db/trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tu::db {
namespace {

TEST(Trace, ParametersAreWrittenInOutsideQuotes) {
  struct Case {
    std::string sql;
    std::vector<std::optional<std::string>> params;
    std::string record;
  };
  const std::vector<Case> cases = {
      {"a = ?", {"x"}, "a = 'x'"},
      {"a = ?, b = ?", {"O'Brien", std::nullopt}, "a = 'O''Brien', b = NULL"},
      {"a = '?', \"?\" = ?", {"x"}, "a = '?', \"?\" = 'x'"},
      {"a = 'it''s ?' AND b = ?", {"x"}, "a = 'it''s ?' AND b = 'x'"},
      {"\"a\"\"?\" = ?", {"x"}, "\"a\"\"?\" = 'x'"},
      {"a = '' AND b = ?", {"x"}, "a = '' AND b = 'x'"},
      {"a = 'open ? to the end", {"x"}, "a = 'open ? to the end"},
      {"a = ? -- ?", {"x"}, "a = 'x' -- ?"},  // one parameter: the second ? stays
      {"a = ?", {""}, "a = ''"},
      {"a = ?", {"''"}, "a = ''''''"},
  };
  for (const Case& c : cases) {
    size_t next = 0;
    const std::string record = WithLiterals(c.sql, [&](size_t i) {
      if (c.sql[i] != '?' || next >= c.params.size()) return Placeholder{};
      return Placeholder{1, &c.params[next++]};
    });
    EXPECT_EQ(record, c.record) << c.sql;
  }
}

TEST(Trace, APlaceholderTakesTheCharactersItSays) {
  const std::optional<std::string> value = "v";
  const std::string sql = "a = $12 + $1";
  std::vector<size_t> asked;
  const std::string record = WithLiterals(sql, [&](size_t i) {
    asked.push_back(i);
    return sql.compare(i, 3, "$12") == 0 ? Placeholder{3, &value} : Placeholder{};
  });
  EXPECT_EQ(record, "a = 'v' + $1");
  EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3, 4, 7, 8, 9, 10, 11}));
}

}  // namespace
}  // namespace tu::db
