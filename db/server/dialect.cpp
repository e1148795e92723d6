#include "db/server/dialect.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "base/upper_case_table.h"
#include "base/utf8.h"
#include "db/jet/tokenizer.h"
#include "db/storage.h"

namespace tu::db::server {

namespace {

// The reader's upper case of a text (UpperCase), by the function that the
// open creates.
std::string Upper(const std::string& text) { return std::string(kUpperCase) + "(CAST((" + text + ") AS text))"; }

bool IsRegexSpecial(char c) { return std::string_view("\\.^$|?*+()[]{}").find(c) != std::string_view::npos; }
bool IsSetSpecial(char c) { return c == '\\' || c == '^' || c == '-' || c == '[' || c == ']'; }

// The length of the UTF-8 character that starts with `lead`.
size_t CharLength(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

// The UTF-8 bytes of `text` in hexadecimal.
std::string Hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// One letter to one letter: ASCII letters by upper() in the "C" collation,
// which maps a-z and nothing else whatever the database's locale, the other
// letters that have a capital in the reader's rule (UpperCaseOf, the simple
// case mapping of Unicode) by translate(). translate() looks up every
// character in its list of some 1,400 letters, so a text of ASCII alone (in
// UTF-8: as many bytes as characters) skips it; the Kassen lookup compares a
// few hundred such texts per tariff line. The function is not STRICT, so that the server
// inlines it into the statement (a CASE is not strict; upper() of NULL is
// NULL).
//
// The statement itself is ASCII, the letters written as UTF-8 in
// hexadecimal: a database in another encoding (LATIN1) takes the pairs it
// can hold and leaves the others out; its texts always go through
// translate().
std::string CreateUpperCaseFunction() {
  std::string from, to, pairs;
  for (const UpperCasePair& pair : kUpperCasePairs) {
    if (pair.small < 0x80) continue;  // a-z: upper() does them
    std::string small, capital;
    AppendUtf8(small, pair.small);
    AppendUtf8(capital, pair.capital);
    from += small;
    to += capital;
    pairs += std::string(pairs.empty() ? "" : ",") + "'" + Hex(small) + "','" + Hex(capital) + "'";
  }
  return std::string("DO $jet$ DECLARE f text := ''; t text := ''; a text; b text; p text[] := ARRAY[") + pairs +
         "]; ascii text := 'false'; BEGIN IF pg_catalog.getdatabaseencoding() = 'UTF8' THEN"
         " f := pg_catalog.convert_from(pg_catalog.decode('" + Hex(from) + "', 'hex'), 'UTF8');"
         " t := pg_catalog.convert_from(pg_catalog.decode('" + Hex(to) + "', 'hex'), 'UTF8');"
         " ascii := 'pg_catalog.octet_length($1) = pg_catalog.length($1)';"
         " ELSE FOR i IN 1 .. pg_catalog.array_length(p, 1) / 2 LOOP BEGIN"
         " a := pg_catalog.convert_from(pg_catalog.decode(p[2 * i - 1], 'hex'), 'UTF8');"
         " b := pg_catalog.convert_from(pg_catalog.decode(p[2 * i], 'hex'), 'UTF8');"
         " f := f || a; t := t || b;"
         " EXCEPTION WHEN untranslatable_character OR character_not_in_repertoire THEN NULL; END; END LOOP; END IF;"
         " EXECUTE pg_catalog.format('CREATE FUNCTION " + kUpperCase +
         "(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS %L',"
         " 'SELECT CASE WHEN ' || ascii || ' THEN pg_catalog.upper($1 COLLATE \"C\")"
         " ELSE pg_catalog.translate(pg_catalog.upper($1 COLLATE \"C\"), ' || pg_catalog.quote_literal(f) || ', ' ||"
         " pg_catalog.quote_literal(t) || ') END'); END $jet$";
}

std::string PostgresDialect::KeywordQuery() {
  return "SELECT upper(word) FROM pg_catalog.pg_get_keywords() WHERE catcode <> 'U'";
}

std::string PostgresDialect::functionName(std::string_view) const { return {}; }

std::optional<std::string> PostgresDialect::call(std::string_view upperName,
                                                 const std::vector<std::string>& args) const {
  if (upperName == "ISNULL" && args.size() == 1) return "((" + args[0] + ") IS NULL)";
  if (upperName == "UCASE" && args.size() == 1) return Upper(args[0]);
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

static_assert(kLargestStoredMoney.units == 99'999'999'999, "numeric(11) of the currency wrap holds the largest money");

// Ten-thousandths rounded to the nearest whole, a half to the even one
// (twice the rounded half of the value). They must have at most eleven
// digits, the money every engine stores (kLargestStoredMoney): beyond, the
// cast fails the statement (numeric(19,4) alone would take values up to
// 10^15). A function of SQL that is not STRICT, so that the server inlines
// it where its argument is cheap to write three times (a value, a column,
// a parameter) and calls it for a dearer one, which it then reckons once.
std::string CreateCurrencyFunction() {
  return std::string("CREATE FUNCTION ") + kCurrency +
         "(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS"
         " 'SELECT CAST(CASE WHEN abs($1 * 10000 % 1) = 0.5 THEN 2 * round($1 * 10000 / 2)"
         " ELSE round($1 * 10000) END AS numeric(11)) * 0.0001'";
}

Dialect::Wrap PostgresDialect::currency() const { return {std::string(kCurrency) + "(CAST((", ") AS numeric))"}; }

Dialect::Wrap PostgresDialect::yesNo() const { return {"CAST((", ") AS boolean)"}; }

std::optional<std::string> PostgresDialect::like(const std::string& text, const std::string& pattern,
                                                 bool negated) const {
  const std::vector<Token> tokens = TokenizeJet(pattern);
  if (tokens.size() != 1 || tokens[0].kind != TokenKind::string)
    throw StatementError("LIKE braucht als Muster eine Zeichenfolge: " + pattern);
  // Text and pattern in upper case, matched letter for letter.
  const std::string match =
      "(" + Upper(text) + " COLLATE \"C\" ~ " + QuoteString(LikeRegex(UpperCase(tokens[0].text))) + ")";
  return negated ? "(NOT " + match + ")" : match;
}

std::string PostgresDialect::textOperand(const std::string& column) const {
  return "(" + Upper(column) + " COLLATE \"C\")";
}

Dialect::Wrap PostgresDialect::comparedValue() const { return {std::string(kUpperCase) + "(CAST((", ") AS text))"}; }

std::string PostgresDialect::condition(const std::string& column, const ColumnInfo& info) const {
  // A yes/no kept as an integer: 0 is false, anything else true.
  if (info.kind == ColumnKind::integer) return "(" + column + " <> 0)";
  return column;
}

std::string PostgresDialect::newName(const std::string& name, bool bracketed) const {
  // As the server reads a name written without quotes (only ASCII letters).
  return bracketed ? name : AsciiLower(name);
}

std::string PostgresDialect::orderKey(const std::string& column, const ColumnInfo& info) const {
  return column + (info.kind == ColumnKind::text ? " COLLATE \"C\"" : "") + " NULLS FIRST";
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

}  // namespace tu::db::server
