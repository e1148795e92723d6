#include "db/postgres/dialect.h"

#include <algorithm>
#include <vector>

#include "db/jet/tokenizer.h"
#include "platform/text.h"

namespace tu::db::postgres {

namespace {

// Upper case and case-insensitive regular expressions by ICU, whatever the
// database's own locale.
constexpr const char* kIcu = "\"und-x-icu\"";

bool IsRegexSpecial(char c) { return std::string_view("\\.^$|?*+()[]{}").find(c) != std::string_view::npos; }
bool IsSetSpecial(char c) { return c == '\\' || c == '^' || c == '-' || c == '[' || c == ']'; }

// The length of the UTF-8 character that starts with `lead`.
size_t CharLength(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

std::string CreateNoCaseCollation() {
  return std::string("CREATE COLLATION ") + kNoCaseCollation +
         " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)";
}

std::string PostgresDialect::KeywordQuery() {
  return "SELECT upper(word) FROM pg_catalog.pg_get_keywords() WHERE catcode <> 'U'";
}

std::string PostgresDialect::functionName(std::string_view) const { return {}; }

std::optional<std::string> PostgresDialect::call(std::string_view upperName,
                                                 const std::vector<std::string>& args) const {
  if (upperName == "ISNULL" && args.size() == 1) return "((" + args[0] + ") IS NULL)";
  if (upperName == "UCASE" && args.size() == 1)
    return "upper(CAST((" + args[0] + ") AS text) COLLATE " + kIcu + ")";
  if (upperName == "IIF" && args.size() == 3)
    return "(CASE WHEN " + args[0] + " THEN " + args[1] + " ELSE " + args[2] + " END)";
  if (upperName == "DATESERIAL" && args.size() == 3) {
    // Months first, from 1 January of the year, then days from the first of
    // that month: months and days beyond their range roll over as in Jet.
    return "(CAST(make_date(CAST((" + args[0] + ") AS integer), 1, 1) + (CAST((" + args[1] +
           ") AS integer) - 1) * INTERVAL '1 month' AS date) + (CAST((" + args[2] + ") AS integer) - 1))";
  }
  return std::nullopt;
}

Dialect::Wrap PostgresDialect::currency() const {
  // Ten-thousandths rounded to the nearest whole, a half to the even one
  // (twice the rounded half of the value).
  return {"(SELECT CASE WHEN abs(jet_s % 1) = 0.5 THEN 2 * round(jet_s / 2) ELSE round(jet_s) END * 0.0001"
          " FROM (SELECT CAST((",
          ") AS numeric) * 10000 AS jet_s) AS jet_currency)"};
}

Dialect::Wrap PostgresDialect::yesNo() const { return {"CAST((", ") AS boolean)"}; }

std::optional<std::string> PostgresDialect::like(const std::string& text, const std::string& pattern,
                                                 bool negated) const {
  const std::vector<Token> tokens = TokenizeJet(pattern);
  if (tokens.size() != 1 || tokens[0].kind != TokenKind::string)
    throw StatementError("LIKE braucht als Muster eine Zeichenfolge: " + pattern);
  const std::string match = "((" + text + ") COLLATE " + kIcu + " ~* " + QuoteString(LikeRegex(tokens[0].text)) + ")";
  return negated ? "(NOT " + match + ")" : match;
}

std::string PostgresDialect::textOperand(const std::string& column) const {
  return "(" + column + " COLLATE " + kNoCaseCollation + ")";
}

std::string PostgresDialect::condition(const std::string& column, const ColumnInfo& info) const {
  // A yes/no kept as an integer: 0 is false, anything else true.
  if (info.kind == ColumnKind::integer) return "(" + column + " <> 0)";
  return column;
}

std::string PostgresDialect::newName(const std::string& name, bool bracketed) const {
  // As the server reads a name written without quotes (only ASCII letters).
  return bracketed ? name : AsciiLower(name);
}

std::string PostgresDialect::parameter(int n) const { return "$" + std::to_string(n); }

std::string PostgresDialect::indexName(const TableInfo& table, const std::string& name) const {
  return table.name + "." + name;
}

bool PostgresDialect::isKeyword(std::string_view word) const { return keywords_.count(AsciiUpper(word)) != 0; }

std::string PostgresDialect::rowIdentity(const TableInfo&) const { return "ctid, xmin"; }

std::string LikeRegex(std::string_view p) {
  std::string out = "^";
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '*') {
      out += ".*";
      ++i;
    } else if (c == '?') {
      out += ".";
      ++i;
    } else if (c == '#') {
      out += "[0-9]";
      ++i;
    } else if (c == '[' && p.find(']', i + 1) != std::string_view::npos) {
      size_t k = i + 1;
      const bool negated = k + 1 < p.size() && p[k] == '!' && p[k + 1] != ']';
      if (negated) ++k;
      const size_t close = p.find(']', k);
      // The set's characters, each whole (UTF-8); "a-z" is a range as in Jet.
      std::vector<std::string_view> chars;
      while (k < close) {
        const size_t length = std::min(CharLength(static_cast<unsigned char>(p[k])), close - k);
        chars.push_back(p.substr(k, length));
        k += length;
      }
      auto member = [](std::string_view ch) {
        return (ch.size() == 1 && IsSetSpecial(ch[0]) ? "\\" : "") + std::string(ch);
      };
      std::string set;
      for (size_t m = 0; m < chars.size(); ++m) {
        set += member(chars[m]);
        if (m + 2 < chars.size() && chars[m + 1] == "-") {
          set += "-" + member(chars[m + 2]);
          m += 2;
        }
      }
      out += set.empty() ? "(?!)" : "[" + std::string(negated ? "^" : "") + set + "]";
      i = close + 1;
    } else {
      const size_t length = std::min(CharLength(static_cast<unsigned char>(c)), p.size() - i);
      if (IsRegexSpecial(c)) out += '\\';
      out.append(p.substr(i, length));
      i += length;
    }
  }
  return out + "$";
}

}  // namespace tu::db::postgres
