// What differs between the engines when a Jet statement is emitted.
//
// The translation (translator.h) resolves names, finds Jet's constructs and
// asks the target dialect how to write each of them; everything else of a
// statement passes through as written. A new engine implements this
// interface beside its connection (see db/README.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/jet/schema.h"

namespace tu::db {

class Dialect {
 public:
  virtual ~Dialect() = default;

  // The function to call for Jet's function `upperName` (ISNULL, DATESERIAL,
  // UCASE, IIF, or any other, in upper case) with its arguments as written;
  // empty keeps the name as written.
  virtual std::string functionName(std::string_view upperName) const = 0;
  // The call of Jet's function `upperName` rewritten as a whole, from its
  // arguments already translated; nullopt leaves it to functionName.
  virtual std::optional<std::string> call(std::string_view upperName, const std::vector<std::string>& args) const {
    (void)upperName, (void)args;
    return std::nullopt;
  }

  // The text put around an expression assigned to a money column, so that it
  // is stored rounded to four decimals, halves to even.
  struct Wrap {
    std::string before, after;
  };
  virtual Wrap currency() const = 0;
  // The text put around an expression assigned to a yes/no column, where
  // the engine does not take a number for yes/no as it is.
  virtual Wrap yesNo() const { return {}; }

  // `text [NOT] LIKE pattern` with Jet's wildcards, without regard to case;
  // nullopt keeps the LIKE as written (the engine's LIKE is Jet's then).
  virtual std::optional<std::string> like(const std::string& text, const std::string& pattern, bool negated) const {
    (void)text, (void)pattern, (void)negated;
    return std::nullopt;
  }

  // A text column compared in a condition: the comparison must ignore case,
  // for umlauts too, as Jet compares text.
  virtual std::string textOperand(const std::string& column) const = 0;
  // The text put around the value a compared text column meets (see
  // textOperand), for an engine that compares by writing both sides in
  // upper case; empty where the column's text operand is enough.
  virtual Wrap comparedValue() const { return {}; }
  // A yes/no column standing on its own as a condition (after WHERE, AND,
  // OR, NOT, or as the first argument of IIf); `info` tells a boolean from an
  // integer kept as 0 and non-zero. A null flag matches neither the
  // condition nor its NOT.
  virtual std::string condition(const std::string& column, const ColumnInfo& info) const {
    (void)info;
    return column;
  }

  // The name under which the engine keeps a table or column that is created
  // (SELECT ... INTO, a date column added) and written `name`, in [brackets]
  // when `bracketed`. Names are found without regard to case either way.
  virtual std::string newName(const std::string& name, bool bracketed) const {
    (void)bracketed;
    return name;
  }

  // `column` as a key that orders a result set's rows alike on every
  // engine: empty values first, text by its characters' code points.
  virtual std::string orderKey(const std::string& column, const ColumnInfo& info) const = 0;

  // The `n`-th "?" placeholder of a statement, counted from 1.
  virtual std::string parameter(int n) const = 0;
  // The placeholder of a literal that became the `n`-th parameter
  // (literalsAsParameters); `decimal` for a number with a fraction or an
  // exponent, which the engine is to read as it reads the literal.
  virtual std::string literalParameter(int n, bool decimal) const {
    (void)decimal;
    return parameter(n);
  }
  // True when the engine prepares a statement once for every statement of
  // its shape: the translation then hands the literals over as parameters
  // (JetShape) besides the statement as written.
  virtual bool literalsAsParameters() const { return false; }
  // The word for INNER in INNER JOIN, and what follows the join's first
  // table: an engine whose planner would choose worse than the written
  // order without statistics keeps it, reading the first table whole, in
  // the order it is stored, and looking up the second.
  virtual std::string innerJoin() const { return "INNER"; }
  virtual std::string readWhole() const { return {}; }
  // The name the engine stores for Jet's index `name` on `table`: index
  // names belong to their table in Jet, not to the whole database.
  virtual std::string indexName(const TableInfo& table, const std::string& name) const = 0;
  // True when the engine reads `word` as a keyword; such names are left as
  // written.
  virtual bool isKeyword(std::string_view word) const = 0;
  // The value a result-set query selects first to identify each row, so that
  // an edit stores exactly the row that was read.
  virtual std::string rowIdentity(const TableInfo& table) const = 0;
};

}  // namespace tu::db
