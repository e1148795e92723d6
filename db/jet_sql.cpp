/*
 * Turns one Jet SQL statement into SQLite text, and matches LIKE patterns and stores currency
 * amounts by Jet's rules. TokenizeJet cuts the text into tokens with byte offsets. The Translator
 * classifies the statement, marks the table names and resolves the other names against the Schema,
 * filling one output string per token. statement() or query() then adjusts some of those strings,
 * and render() joins them with the blanks of the source text. The steps share vectors indexed by
 * token position, so their order matters. Names are looked up by their UpperCase form and emitted
 * in the schema's spelling.
 */
#include "db/jet_sql.h"

#include <algorithm>

#include <sqlite3.h>

#include <utility>

#include "platform/errors.h"
#include "platform/text.h"

namespace tu::db {

namespace {

// Builds the error without throwing it, so that the `throw` stands at the call and the compiler
// sees that the path ends there.
Error StatementError(const std::string& message) {
  return Error(kDatabaseFailed, DescriptionOf(kDatabaseFailed) + ": " + message);
}

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name such as "Größe" in one token. The
// parameter is unsigned char because with a signed char those bytes would be negative and fail the
// comparison.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Folds just a to z, which is enough for function and type names. Table, column and index names go
// through UpperCase instead.
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Reads a quoted run starting at the opening quote `sql[i]`; a doubled
// closing quote stands for one. Returns the index after the closing quote.
size_t ReadQuoted(std::string_view sql, size_t i, char close, std::string& value) {
  // A bracketed name has no escape for "]": the first one ends it. In a string 'a''b' the doubled
  // quote adds one quote to the value and reading goes on.
  const bool doubling = close != ']';
  for (size_t k = i + 1; k < sql.size(); ++k) {
    if (sql[k] != close) {
      value += sql[k];
    } else if (doubling && k + 1 < sql.size() && sql[k + 1] == close) {
      value += close;
      ++k;
    } else {
      return k + 1;
    }
  }
  throw StatementError(close == ']' ? "Fehlende schließende Klammer ] in der Anweisung"
                                    : "Nicht abgeschlossene Zeichenfolge in der Anweisung");
}

// SQLite takes double quotes for names, so both of Jet's string forms are written in single
// quotes. The string "it's" becomes 'it''s'.
std::string SqlString(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// ---- Translator -----------------------------------------------------------

class Translator {
 public:
  // `sql` and `schema` are kept as a view and a reference and must outlive the translator:
  // render() copies blanks from the one, and the table pointers point into the other.
  Translator(std::string_view sql, const Schema& schema) : sql_(sql), schema_(schema), tokens_(TokenizeJet(sql)) {
    // One closing ";" is dropped before the check below, so whichever is left has something after
    // or before it and is refused. A ";" inside a string is part of a string token and does not
    // count.
    if (!tokens_.empty() && isSymbol(tokens_.size() - 1, ";")) tokens_.pop_back();
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (isSymbol(i, ";")) throw StatementError("Zeichen nach dem Ende der SQL-Anweisung");
    }
    if (tokens_.empty()) throw StatementError("Leere SQL-Anweisung");
    out_.resize(tokens_.size());
    prefix_.resize(tokens_.size());
    suffix_.resize(tokens_.size());
    // The order is fixed: markTablePositions() needs the index positions that classify() finds,
    // and resolveNames() needs the marks and the list of named tables.
    classify();
    markTablePositions();
    resolveNames();
  }

  JetStatement statement() {
    JetStatement result;
    if (isKeyword(0, "SELECT")) {
      // The search starts after SELECT and skips parentheses, so an INTO inside a subquery does
      // not make this a table-creating statement. Without INTO the SELECT is rendered like any
      // other statement.
      if (size_t into = findAtTopLevel("INTO", 1); into != npos) return selectInto(into);
    } else if (createIndexAt_ != npos) {
      return createIndex();
    } else if (dropIndexOn_) {
      return dropIndex();
    } else if (isKeyword(0, "UPDATE")) {
      // The wrapping only fills prefix_ and suffix_, so it has to come before render() below.
      wrapUpdatedMoney();
    } else if (isKeyword(0, "INSERT")) {
      wrapInsertedMoney();
    } else if (isKeyword(0, "DELETE") && isSymbol(1, "*")) {
      out_[1].clear();  // Jet's "DELETE * FROM t" is SQLite's "DELETE FROM t"
    }
    result.changesSchema = ddl_;
    result.statements.push_back(render(0, tokens_.size()));
    return result;
  }

  JetQuery query() {
    // The form is checked on tokens, so blanks and case do not matter. What follows WHERE or ORDER
    // is not examined here and is left to SQLite.
    if (!(isKeyword(0, "SELECT") && isSymbol(1, "*") && isKeyword(2, "FROM") && isName(3) &&
          (tokens_.size() == 4 || isKeyword(4, "WHERE") || isKeyword(4, "ORDER")))) {
      throw StatementError(
          "Ein Datensatz kann nur über \"SELECT * FROM <Tabelle> [WHERE ...] [ORDER BY ...]\" geöffnet werden");
    }
    const TableInfo* table = schema_.findTable(tokens_[3].text);
    if (!table) throw StatementError("Tabelle nicht gefunden: " + tokens_[3].text);
    // Jet also takes "SELECT*FROM": the rowid must not run into SELECT.
    out_[1] = tokens_[1].begin == tokens_[0].end ? " rowid, *" : "rowid, *";
    // The result owns its text, but `table` points into the schema given to the constructor and is
    // valid only as long as that schema is unchanged.
    return JetQuery{render(0, tokens_.size()), table};
  }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  bool inRange(size_t i) const { return i < tokens_.size(); }
  // False for a position past the end, as are isKeyword() and isName(), so callers can look ahead
  // without checking the token count first.
  bool isSymbol(size_t i, std::string_view s) const {
    return inRange(i) && tokens_[i].kind == TokenKind::symbol && tokens_[i].text == s;
  }
  // `upper` must be given in capitals, since only the token's side is folded. A bracketed token is
  // never a keyword: [From] is a name.
  bool isKeyword(size_t i, std::string_view upper) const {
    if (!inRange(i) || tokens_[i].kind != TokenKind::name) return false;
    const std::string& text = tokens_[i].text;
    return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
  }
  // True for keywords too, as the tokenizer does not tell them from names. Callers that care must
  // also ask isSqlKeyword().
  bool isName(size_t i) const {
    return inRange(i) && (tokens_[i].kind == TokenKind::name || tokens_[i].kind == TokenKind::bracketed);
  }
  // A plain name that SQLite reads as a keyword; such names are left alone.
  bool isSqlKeyword(size_t i) const {
    // Reads the token without a range check, so `i` must be a valid position.
    const std::string& text = tokens_[i].text;
    return tokens_[i].kind == TokenKind::name && sqlite3_keyword_check(text.data(), static_cast<int>(text.size()));
  }

  // The first `keyword` at parenthesis depth 0 from `from` on.
  size_t findAtTopLevel(std::string_view keyword, size_t from) const {
    int depth = 0;
    // Counting starts at token 0 even when `from` is later, so that the depth is right once `from`
    // is reached.
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (isSymbol(i, "(")) ++depth;
      if (isSymbol(i, ")")) --depth;
      if (i >= from && depth == 0 && isKeyword(i, keyword)) return i;
    }
    return npos;
  }

  void classify() {
    if (isKeyword(0, "CREATE") || isKeyword(0, "DROP") || isKeyword(0, "ALTER")) ddl_ = true;
    // UNIQUE moves the word INDEX from token 1 to token 2. The index name and the table are then
    // found at fixed distances from it, +1 and +3.
    size_t index = isKeyword(1, "UNIQUE") ? 2 : 1;
    if (isKeyword(0, "CREATE") && isKeyword(index, "INDEX") && isName(index + 1) && isKeyword(index + 2, "ON") &&
        isName(index + 3)) {
      createIndexAt_ = index;
    }
    // The exact count of five tokens limits this to DROP INDEX n ON t. The form without ON does
    // not set the flag and is rendered as an ordinary statement.
    if (isKeyword(0, "DROP") && isKeyword(1, "INDEX") && isName(2) && isKeyword(3, "ON") && isName(4) &&
        tokens_.size() == 5) {
      dropIndexOn_ = true;
    }
    // Table definitions keep their column names and types as written.
    definesTable_ = (isKeyword(0, "CREATE") && isKeyword(1, "TABLE")) || isKeyword(0, "ALTER");
  }

  // Marks the tokens that name a table: after FROM, JOIN, UPDATE, INTO,
  // TABLE, in a FROM list after a comma, and after ON of CREATE/DROP INDEX.
  void markTablePositions() {
    tablePosition_.assign(tokens_.size(), false);
    int depth = 0;
    // Depth of the FROM list being read, or -1 when there is none. A comma separates tables only
    // at this very depth; commas in a function call lie deeper.
    int fromListDepth = -1;
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (isSymbol(i, "(")) {
        ++depth;
        continue;
      }
      if (isSymbol(i, ")")) {
        // Closing the parenthesis that holds a subquery also ends the FROM list inside it, so that
        // later commas are not taken for table separators.
        if (--depth < fromListDepth) fromListDepth = -1;
        continue;
      }
      if (!isName(i)) continue;
      const bool afterTableKeyword =
          i > 0 && (isKeyword(i - 1, "FROM") || isKeyword(i - 1, "JOIN") || isKeyword(i - 1, "UPDATE") ||
                    isKeyword(i - 1, "INTO") || isKeyword(i - 1, "TABLE"));
      const bool afterIndexOn = (createIndexAt_ != npos && i == createIndexAt_ + 3) || (dropIndexOn_ && i == 4);
      const bool inFromList = i > 0 && fromListDepth == depth && isSymbol(i - 1, ",");
      // A plain SQL keyword in such a place is no table, for instance IF in DROP TABLE IF EXISTS
      // t. In brackets the same word is accepted as a name.
      if ((afterTableKeyword || afterIndexOn || inFromList) &&
          !(tokens_[i].kind == TokenKind::name && isSqlKeyword(i))) {
        tablePosition_[i] = true;
        // Only tables the schema knows are collected. The target of SELECT ... INTO, for one, does
        // not exist yet and is marked without being added.
        if (const TableInfo* table = schema_.findTable(tokens_[i].text)) named_.push_back(table);
      }
      // Tested after the marking above, so FROM opens the list for the tokens that follow it. In
      // "FROM a, b WHERE c" the token a is marked by the keyword, b by the comma, and WHERE closes
      // the list.
      if (isKeyword(i, "FROM")) {
        fromListDepth = depth;
      } else if (depth == fromListDepth &&
                 (isKeyword(i, "WHERE") || isKeyword(i, "ORDER") || isKeyword(i, "GROUP") || isKeyword(i, "HAVING") ||
                  isKeyword(i, "JOIN") || isKeyword(i, "ON") || isKeyword(i, "UNION") || isKeyword(i, "LIMIT"))) {
        fromListDepth = -1;
      }
    }
  }

  // Looks first in the tables the statement names, in their order, then in the whole schema, so
  // that a column of the same name in an unrelated table does not decide the spelling. Needs the
  // finished named_ list, because a SELECT names its columns before its tables.
  const ColumnInfo* findColumn(std::string_view name) const {
    for (const TableInfo* table : named_) {
      if (const ColumnInfo* column = table->findColumn(name)) return column;
    }
    for (const TableInfo& table : schema_.tables()) {
      if (const ColumnInfo* column = table.findColumn(name)) return column;
    }
    return nullptr;
  }

  // Brackets become double quotes. A plain name that is not in the schema, such as an alias, stays
  // unquoted.
  std::string asWritten(size_t i) const {
    return tokens_[i].kind == TokenKind::bracketed ? QuoteName(tokens_[i].text) : tokens_[i].text;
  }

  // Sets the SQLite text of every token: names resolved to their exact
  // spelling, Jet's functions renamed, strings in single quotes.
  void resolveNames() {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      const Token& token = tokens_[i];
      switch (token.kind) {
        case TokenKind::string:
          out_[i] = SqlString(token.text);
          continue;
        case TokenKind::name:
        case TokenKind::bracketed:
          break;
        default:
          out_[i] = token.text;
          continue;
      }
      // Must come before the test for a function: in INSERT INTO t (a) the table name also stands
      // in front of a parenthesis.
      if (tablePosition_[i]) {
        const TableInfo* table = schema_.findTable(token.text);
        out_[i] = table ? QuoteName(table->name) : asWritten(i);
        continue;
      }
      // Words such as IN or VALUES reach this branch as well when a parenthesis follows;
      // functionName() returns them unchanged.
      if (token.kind == TokenKind::name && isSymbol(i + 1, "(")) {
        out_[i] = functionName(token.text);
        continue;
      }
      // With CREATE TABLE and ALTER the names may be new. Looked up, a new column "datum" would
      // take on the spelling "Datum" of some other table's column.
      if (isSqlKeyword(i) || definesTable_) {
        out_[i] = asWritten(i);
        continue;
      }
      if (isSymbol(i + 1, ".") && (isName(i + 2) || isSymbol(i + 2, "*"))) {
        // table.column: the column is looked up in that table.
        const TableInfo* table = schema_.findTable(token.text);
        // An alias before the dot is normally not found as a table; then both parts stay as
        // written.
        out_[i] = table ? QuoteName(table->name) : asWritten(i);
        out_[i + 1] = ".";
        if (isName(i + 2)) {
          const ColumnInfo* column = table ? table->findColumn(tokens_[i + 2].text) : nullptr;
          out_[i + 2] = column ? QuoteName(column->name) : asWritten(i + 2);
        } else {
          out_[i + 2] = "*";
        }
        // The dot and the part after it are done. Together with the loop's own step this moves on
        // to the token behind them, which keeps the column from being looked up again in other
        // tables.
        i += 2;
        continue;
      }
      // A column wins over a table of the same name, since the places where a table is expected
      // were handled above.
      if (const ColumnInfo* column = findColumn(token.text)) {
        out_[i] = QuoteName(column->name);
      } else if (const TableInfo* table = schema_.findTable(token.text)) {
        out_[i] = QuoteName(table->name);
      } else {
        out_[i] = asWritten(i);
      }
    }
  }

  // Compares without regard to case and returns the name as written when it is not one of the
  // renamed functions.
  static std::string functionName(const std::string& name) {
    const std::string upper = AsciiUpper(name);
    if (upper == "ISNULL") return kFunctionIsNull;
    if (upper == "DATESERIAL") return kFunctionDateSerial;
    if (upper == "UCASE") return kFunctionUpperCase;
    return name;
  }

  // The SQLite text of tokens [from, to), with the blanks written between
  // them. Two symbols that SQLite would read as one ("--", "/*") are kept
  // apart.
  std::string render(size_t from, size_t to) const {
    // The blank before the first token is left out, so callers that join two rendered ranges add
    // their own. Line breaks and tabs between tokens are kept as they were.
    std::string text;
    for (size_t i = from; i < to; ++i) {
      if (i > from) {
        const size_t gapBegin = tokens_[i - 1].end, gapEnd = tokens_[i].begin;
        if (gapEnd > gapBegin) {
          // The tokenizer gives two "-" tokens for "5--3". Written without a blank, SQLite would
          // read the rest of the line as a comment.
          text.append(sql_.substr(gapBegin, gapEnd - gapBegin));
        } else if (tokens_[i - 1].kind == TokenKind::symbol && tokens_[i].kind == TokenKind::symbol &&
                   ((tokens_[i - 1].text == "-" && tokens_[i].text == "-") ||
                    (tokens_[i - 1].text == "/" && tokens_[i].text == "*"))) {
          text += ' ';
        }
      }
      text += prefix_[i];
      text += out_[i];
      text += suffix_[i];
    }
    return text;
  }

  // Wraps the tokens [from, to) in a call of the currency function; an empty range is left alone.
  // The pieces go into prefix_ and suffix_ rather than out_, so the resolved names stay as they
  // are.
  void wrapMoney(size_t from, size_t to) {
    if (from >= to) return;
    prefix_[from].insert(0, std::string(kFunctionCurrency) + "(");
    suffix_[to - 1] += ")";
  }

  // UPDATE t SET a = x, b = y ...: the values assigned to money columns are
  // rounded to four decimals, as a currency column stores them.
  void wrapUpdatedMoney() {
    if (!isName(1)) return;
    const TableInfo* table = schema_.findTable(tokens_[1].text);
    const size_t set = findAtTopLevel("SET", 2);
    if (!table || set == npos) return;
    size_t i = set + 1;
    while (i < tokens_.size()) {
      // One assignment: name [. name] = expression, up to a comma or the end
      // of the list at depth 0.
      size_t equals = i;
      while (equals < tokens_.size() && !isSymbol(equals, "=")) ++equals;
      if (equals >= tokens_.size() || equals == i) return;
      // Taking the token right before "=" finds the column in both "a = 1" and "t.a = 1".
      const size_t columnToken = equals - 1;
      size_t end = equals + 1;
      int depth = 0;
      for (; end < tokens_.size(); ++end) {
        if (isSymbol(end, "(")) ++depth;
        if (isSymbol(end, ")")) --depth;
        // Only depth 0 ends the value. In SET a = IIf(x, 1, 2), b = 3 the commas inside IIf are
        // passed over, and the value of a runs to the closing parenthesis.
        if (depth == 0 && (isSymbol(end, ",") || isKeyword(end, "WHERE") || isKeyword(end, "FROM") ||
                           isKeyword(end, "RETURNING") || isKeyword(end, "ORDER") || isKeyword(end, "LIMIT"))) {
          break;
        }
      }
      const ColumnInfo* column = isName(columnToken) ? table->findColumn(tokens_[columnToken].text) : nullptr;
      if (column && column->kind == ColumnKind::money) wrapMoney(equals + 1, end);
      // Anything but a comma ends the list of assignments, so a comparison with "=" in the WHERE
      // clause is not taken for one.
      if (!isSymbol(end, ",")) return;
      i = end + 1;
    }
  }

  // INSERT INTO t [(a, b)] VALUES (x, y)[, (...)]: as for UPDATE.
  void wrapInsertedMoney() {
    size_t i = 1;
    // INSERT OR REPLACE INTO and its kin have two extra words before INTO.
    if (isKeyword(i, "OR")) i += 2;
    if (!isKeyword(i, "INTO") || !isName(i + 1)) return;
    const TableInfo* table = schema_.findTable(tokens_[i + 1].text);
    if (!table) return;
    i += 2;
    std::vector<const ColumnInfo*> columns;
    if (isSymbol(i, "(")) {
      for (++i; i < tokens_.size() && !isSymbol(i, ")"); ++i) {
        // An unknown column is entered as null instead of being skipped, so that later columns
        // keep their position relative to the values.
        if (isName(i)) columns.push_back(table->findColumn(tokens_[i].text));
      }
      ++i;
    } else {
      // Without a column list the values follow the order of the table's columns, which is the
      // order the schema holds.
      for (const ColumnInfo& column : table->columns) columns.push_back(&column);
    }
    if (!isKeyword(i, "VALUES")) return;
    ++i;
    while (isSymbol(i, "(")) {
      size_t position = 0, start = i + 1;
      int depth = 0;
      for (++i; i < tokens_.size(); ++i) {
        if (isSymbol(i, "(")) ++depth;
        // The parenthesis that closes the row is met at depth 0; inner ones only lower the depth.
        // For (1, f(2, 3)) the loop sees one separating comma and stops at the last parenthesis.
        if (isSymbol(i, ")") && depth-- == 0) break;
        if (depth == 0 && isSymbol(i, ",")) {
          if (position < columns.size() && columns[position] && columns[position]->kind == ColumnKind::money)
            wrapMoney(start, i);
          ++position, start = i + 1;
        }
      }
      // The last value of a row has no comma after it, so it is handled once the loop has stopped
      // at the closing parenthesis.
      if (position < columns.size() && columns[position] && columns[position]->kind == ColumnKind::money)
        wrapMoney(start, i);
      ++i;
      if (!isSymbol(i, ",")) return;
      ++i;
    }
  }

  // SELECT * INTO target FROM source ...: a new table with the source's
  // column names and declared types (CREATE TABLE ... AS would lose the
  // types), then its rows.
  JetStatement selectInto(size_t into) {
    if (!isName(into + 1) || !isKeyword(into + 2, "FROM")) throw StatementError("Ungültige SELECT ... INTO-Anweisung");
    const std::string& target = tokens_[into + 1].text;
    if (const TableInfo* existing = schema_.findTable(target))
      throw StatementError("Die Tabelle " + existing->name + " existiert bereits");
    const size_t from = into + 2;
    JetStatement result;
    result.changesSchema = true;
    const TableInfo* source = isName(from + 1) ? schema_.findTable(tokens_[from + 1].text) : nullptr;
    // Only a plain copy of one table's columns can take its definition from the schema. With a
    // column list, a join or an alias the result's columns are not those of `source`, and CREATE
    // TABLE ... AS is used.
    const bool wholeTable =
        into == 2 && isSymbol(1, "*") && source &&
        (from + 2 == tokens_.size() || isKeyword(from + 2, "WHERE") || isKeyword(from + 2, "ORDER"));
    if (!wholeTable) {
      result.statements.push_back("CREATE TABLE " + QuoteName(target) + " AS " + render(0, into) + " " +
                                  render(from, tokens_.size()));
      return result;
    }
    // For a table a with one column x CURRENCY, SELECT * INTO b FROM a WHERE x = 1 gives CREATE
    // TABLE "b" ("x" CURRENCY) and then INSERT INTO "b" SELECT * FROM "a" WHERE "x" = 1. The order
    // matters, as the rows need the new table.
    std::string create = "CREATE TABLE " + QuoteName(target) + " (";
    for (size_t c = 0; c < source->columns.size(); ++c) {
      const ColumnInfo& column = source->columns[c];
      if (c) create += ", ";
      create += QuoteName(column.name);
      if (!column.declaredType.empty()) create += " " + column.declaredType;
    }
    result.statements.push_back(create + ")");
    result.statements.push_back("INSERT INTO " + QuoteName(target) + " SELECT * " + render(from, tokens_.size()));
    return result;
  }

  // The index's SQLite name for Jet's name `name` on `table`: index names
  // belong to their table in Jet, but are global in SQLite.
  static std::string IndexNameOf(const TableInfo& table, const std::string& name) { return table.name + "." + name; }

  // The stored name of the index that `table` knows as `name`, written
  // either way; empty when none.
  static std::string findIndex(const TableInfo& table, const std::string& name) {
    const std::string plain = UpperCase(name), qualified = UpperCase(IndexNameOf(table, name));
    for (const std::string& index : table.indexes) {
      const std::string upper = UpperCase(index);
      if (upper == plain || upper == qualified) return index;
    }
    return {};
  }

  JetStatement createIndex() {
    const size_t at = createIndexAt_;
    const std::string& name = tokens_[at + 1].text;
    JetStatement result;
    result.changesSchema = true;
    const TableInfo* table = schema_.findTable(tokens_[at + 3].text);
    if (!table) throw StatementError("Tabelle nicht gefunden: " + tokens_[at + 3].text);
    if (!findIndex(*table, name).empty())
      throw StatementError("Die Tabelle " + table->name + " hat bereits einen Index namens " + name);
    // resolveNames() may have taken the index name for a column of the same name, so its text is
    // replaced here. The table is set again because a table named like an SQL keyword was not
    // marked as one.
    out_[at + 1] = QuoteName(IndexNameOf(*table, name));
    out_[at + 3] = QuoteName(table->name);
    result.statements.push_back(render(0, tokens_.size()));
    return result;
  }

  JetStatement dropIndex() {
    const std::string& name = tokens_[2].text;
    const TableInfo* table = schema_.findTable(tokens_[4].text);
    if (!table) throw StatementError("Tabelle nicht gefunden: " + tokens_[4].text);
    const std::string index = findIndex(*table, name);
    if (index.empty()) throw StatementError("Die Tabelle " + table->name + " hat keinen Index namens " + name);
    JetStatement result;
    result.changesSchema = true;
    // Written anew instead of rendered, because SQLite's DROP INDEX has no ON clause.
    result.statements.push_back("DROP INDEX " + QuoteName(index));
    return result;
  }

  std::string_view sql_;
  const Schema& schema_;
  std::vector<Token> tokens_;
  // Parallel to tokens_: entry i belongs to token i, and render() writes prefix, text and suffix
  // in that order.
  std::vector<std::string> out_, prefix_, suffix_;
  std::vector<bool> tablePosition_;
  std::vector<const TableInfo*> named_;
  size_t createIndexAt_ = npos;  // token of INDEX in CREATE [UNIQUE] INDEX n ON t
  bool dropIndexOn_ = false;     // DROP INDEX n ON t
  bool definesTable_ = false;
  bool ddl_ = false;
};

// ---- LIKE -----------------------------------------------------------------

// Code points of UTF-8 text; a byte that starts no valid sequence counts as
// one character of its own.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence; 0x80 to 0xBF cannot start one and gives 0.
    // For Ä, bytes C3 84, the length is 2 and the value (3 << 6) | 4 = 0xC4.
    size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool valid = length > 0 && i + length <= s.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      valid = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!valid) {
      // Only the one byte is consumed, so the bytes after it are tried again as the start of a
      // sequence.
      out += static_cast<char32_t>(0xDC00 + b0);  // stands for the lone byte
      ++i;
    } else {
      out += cp;
      i += length;
    }
  }
  return out;
}

// One element of a LIKE pattern. `c` is used by a literal only, `negated` and `ranges` by a set
// only.
struct LikeAtom {
  enum Kind { literal, any, digit, set, star };
  explicit LikeAtom(Kind k, char32_t ch = 0) : kind(k), c(ch) {}

  Kind kind;
  char32_t c;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t x) const {
    switch (kind) {
      case literal:
        return x == c;
      case any:
        return true;
      case digit:
        return x >= '0' && x <= '9';
      case set: {
        bool in = false;
        // Both ends of a range belong to it. A single character is stored as a range with equal
        // ends.
        for (const auto& [low, high] : ranges) in = in || (low <= x && x <= high);
        return in != negated;
      }
      case star:
        // A star stands for a run of any length and cannot be tested against one character;
        // JetLike() handles it before calling this.
        return false;
    }
    return false;
  }
};

std::vector<LikeAtom> ParseLike(const std::u32string& p) {
  std::vector<LikeAtom> atoms;
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == '*') {
      // Several stars in a row mean the same as one, so just the first is kept.
      if (atoms.empty() || atoms.back().kind != LikeAtom::star) atoms.emplace_back(LikeAtom::star);
    } else if (c == '?') {
      atoms.emplace_back(LikeAtom::any);
    } else if (c == '#') {
      atoms.emplace_back(LikeAtom::digit);
    } else if (c == '[' && p.find(U']', i + 1) != std::u32string::npos) {
      LikeAtom atom(LikeAtom::set);
      size_t k = i + 1;
      // In [!] the mark is itself the member of the set. Reading p[k + 1] stays in range because a
      // "]" is known to follow.
      if (k < p.size() && p[k] == '!' && p[k + 1] != ']') atom.negated = true, ++k;
      const size_t close = p.find(U']', k);
      for (; k < close; ++k) {
        // [a-c_] gives the range a to c and the single _. In [a-] nothing stands between the
        // hyphen and the bracket, so the hyphen is a member.
        if (k + 2 < close && p[k + 1] == '-') {
          atom.ranges.emplace_back(p[k], p[k + 2]);
          k += 2;
        } else {
          atom.ranges.emplace_back(p[k], p[k]);
        }
      }
      atoms.push_back(std::move(atom));
      i = close;
    } else {
      atoms.emplace_back(LikeAtom::literal, c);
    }
  }
  return atoms;
}

}  // namespace

// ---- Tokens ---------------------------------------------------------------

std::vector<Token> TokenizeJet(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token token;
    token.begin = i;
    if (IsNameStart(c)) {
      size_t k = i + 1;
      while (k < sql.size() && IsNameChar(static_cast<unsigned char>(sql[k]))) ++k;
      token.kind = TokenKind::name;
      token.text = std::string(sql.substr(i, k - i));
      i = k;
    } else if (c == '[') {
      token.kind = TokenKind::bracketed;
      i = ReadQuoted(sql, i, ']', token.text);
    } else if (c == '\'' || c == '"') {
      // Jet reads both quotes as string delimiters.
      token.kind = TokenKind::string;
      i = ReadQuoted(sql, i, static_cast<char>(c), token.text);
    } else if (IsDigit(c) || (c == '.' && i + 1 < sql.size() && IsDigit(static_cast<unsigned char>(sql[i + 1])))) {
      size_t k = i;
      while (k < sql.size() && IsDigit(static_cast<unsigned char>(sql[k]))) ++k;
      if (k < sql.size() && sql[k] == '.') {
        ++k;
        while (k < sql.size() && IsDigit(static_cast<unsigned char>(sql[k]))) ++k;
      }
      if (k < sql.size() && (sql[k] == 'e' || sql[k] == 'E')) {
        size_t e = k + 1;
        if (e < sql.size() && (sql[e] == '+' || sql[e] == '-')) ++e;
        // An "e" belongs to the number only with digits behind it: "1.5E+3" is one token, while
        // "2e" is the number 2 followed by the name e.
        if (e < sql.size() && IsDigit(static_cast<unsigned char>(sql[e]))) {
          k = e;
          while (k < sql.size() && IsDigit(static_cast<unsigned char>(sql[k]))) ++k;
        }
      }
      token.kind = TokenKind::number;
      token.text = std::string(sql.substr(i, k - i));
      i = k;
    } else if (c == '?') {
      token.kind = TokenKind::parameter;
      token.text = "?";
      ++i;
    } else {
      static constexpr std::string_view kPairs[] = {"<>", "<=", ">=", "!=", "==", "||", "<<", ">>"};
      token.kind = TokenKind::symbol;
      size_t length = 1;
      for (std::string_view pair : kPairs) {
        // At the last character substr() returns just that one, which equals no pair, so the
        // length stays 1.
        if (sql.substr(i, 2) == pair) length = 2;
      }
      token.text = std::string(sql.substr(i, length));
      i += length;
    }
    token.end = i;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// A double quote in the name is doubled, so the name [a"b] becomes "a""b" and cannot end early.
std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// ---- Schema ---------------------------------------------------------------

ColumnKind KindOfDeclaredType(std::string_view declaredType) {
  const std::string type = AsciiUpper(declaredType);
  // Length and further words are cut off: "varchar(50)" leaves VARCHAR, which counts as text
  // through CHAR, and "DOUBLE PRECISION" leaves DOUBLE. In this code only the money kind changes
  // the translation.
  const std::string base = type.substr(0, type.find_first_of(" ("));
  if (base == "CURRENCY" || base == "MONEY") return ColumnKind::money;
  if (base == "DATE" || base == "DATETIME") return ColumnKind::date;
  if (base == "BOOLEAN" || base == "BOOL" || base == "YESNO" || base == "BIT") return ColumnKind::boolean;
  if (base.find("INT") != std::string::npos || base == "LONG" || base == "BYTE" || base == "COUNTER")
    return ColumnKind::integer;
  if (base.find("CHAR") != std::string::npos || base.find("TEXT") != std::string::npos || base == "CLOB" ||
      base == "MEMO")
    return ColumnKind::text;
  if (base == "REAL" || base == "DOUBLE" || base == "FLOAT" || base == "SINGLE") return ColumnKind::real;
  return ColumnKind::other;
}

const ColumnInfo* TableInfo::findColumn(std::string_view name) const {
  auto it = byUpperName_.find(UpperCase(name));
  return it == byUpperName_.end() ? nullptr : &columns[it->second];
}

void TableInfo::addColumn(ColumnInfo column) {
  // The size before the push is the position the column is about to get. The key is made from the
  // name at this moment, so a column must be added here, and not renamed later, for findColumn()
  // to find it.
  byUpperName_.emplace(UpperCase(column.name), columns.size());
  columns.push_back(std::move(column));
}

void Schema::addTable(TableInfo table) {
  // Stores a position rather than a pointer, so the lookup stays right while tables_ grows. The
  // key is taken before the table is moved away.
  byUpperName_.emplace(UpperCase(table.name), tables_.size());
  tables_.push_back(std::move(table));
}

const TableInfo* Schema::findTable(std::string_view name) const {
  auto it = byUpperName_.find(UpperCase(name));
  return it == byUpperName_.end() ? nullptr : &tables_[it->second];
}

// ---- Translation ----------------------------------------------------------

JetStatement TranslateJet(std::string_view sql, const Schema& schema) { return Translator(sql, schema).statement(); }

JetQuery TranslateJetQuery(std::string_view sql, const Schema& schema) { return Translator(sql, schema).query(); }

bool JetLike(std::string_view pattern, std::string_view text) {
  // Both sides are folded first, so a set such as [a-z] is compared as A to Z with capitals. Code
  // points make "?" stand for one character even where UTF-8 needs several bytes.
  const std::vector<LikeAtom> atoms = ParseLike(CodePoints(UpperCase(pattern)));
  const std::u32string s = CodePoints(UpperCase(text));
  // Greedy match with a return to the last "*" on a mismatch; every other
  // atom stands for exactly one character, so this is complete.
  size_t p = 0, t = 0, starAtom = std::string::npos, starText = 0;
  while (t < s.size()) {
    if (p < atoms.size() && atoms[p].kind == LikeAtom::star) {
      // Lets the star stand for nothing at first and notes where to resume. For "a*bc" and "abxbc"
      // the B at index 1 matches, C fails on X, and the star grows until the B at index 3 fits.
      starAtom = p++;
      starText = t;
    } else if (p < atoms.size() && atoms[p].matches(s[t])) {
      ++p, ++t;
    } else if (starAtom != std::string::npos) {
      // Gives the star one more character and tries the atoms after it again. Earlier stars need
      // no second try, since the shortest match for them leaves the most text.
      p = starAtom + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < atoms.size() && atoms[p].kind == LikeAtom::star) ++p;
  // The text is used up here. Stars left at the end match nothing, but any other atom left over
  // still needs a character and makes the match fail.
  return p == atoms.size();
}

CurrencyStorage StoreCurrency(int64_t units) {
  // The amount is in ten-thousandths. 120000 units are stored as the integer 12 and 125000 as the
  // real number 12.5; whole amounts, zero and negative ones included, thus never pass through
  // floating point.
  if (units % 10000 == 0) return {true, units / 10000, 0.0};
  return {false, 0, static_cast<double>(units) / 10000.0};
}

}  // namespace tu::db
