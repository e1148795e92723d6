// Translation of the Jet SQL that the import writes into the statements of
// an engine.
//
// The practice program's statements are Jet SQL: names compared without
// regard to case (also Ä, Ö, Ü), IIf, DateSerial, UCASE, ISNULL(x), LIKE with
// * and ?, text compared without regard to case, SELECT ... INTO, CREATE
// INDEX with names per table, and money columns that round every value
// written to four decimals. The translator resolves every name against the
// database's schema, emits the exact name quoted, and asks the target
// Dialect how to write each Jet construct.
//
// Pure text work: no database access, so it can be tested on its own. Cost
// is linear in the statement's length.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/jet/dialect.h"
#include "db/jet/schema.h"
#include "db/jet/tokenizer.h"

namespace tu::db {

// A literal of a statement, handed to the engine as the value of a
// parameter.
struct JetLiteral {
  enum class Kind {
    integer,  // digits only
    decimal,  // with a fraction or an exponent
    text,     // a string; `value` without its quotes
  };
  Kind kind;
  std::string value;  // as written
};

// A statement in its shape: its literals as placeholders, so that statements
// that differ only in their literals share one text. The placeholders of the
// literals follow those of the statement's own "?" parameters.
struct JetShape {
  std::string sql;
  std::vector<JetLiteral> literals;  // in the order of their placeholders
  // Where a literal's placeholder stands in `sql`, in the order of the text;
  // a literal may stand in more than one place.
  struct Slot {
    size_t offset, length;
    size_t literal;  // index into `literals`
  };
  std::vector<Slot> slots;

  // The statement with its literals where the placeholders stand, as the
  // translation writes them: numbers as written, strings quoted.
  std::string asWritten() const;
};

struct JetStatement {
  // The engine's statements to run in order; more than one only where a Jet
  // statement needs several, and then they must succeed or fail together.
  // The literals stand in them as written.
  std::vector<std::string> statements;
  // For a dialect that takes literals as parameters, the one statement in
  // its shape, where it reads or changes rows and has literals that may
  // become parameters: not a LIKE pattern, not in ORDER BY or GROUP BY.
  std::optional<JetShape> shape;
  // The statement changes tables, columns or indexes: the schema must be
  // read again afterwards.
  bool changesSchema = false;
};

// Translates one Jet statement (a trailing ";" is allowed, a second statement
// is not). Throws tu::Error kDatabaseFailed for what Jet itself rejects: an
// index name the table already has, SELECT ... INTO an existing table,
// DROP INDEX of an index the table does not have, text after the statement.
JetStatement TranslateJet(std::string_view sql, const Schema& schema, const Dialect& dialect);

struct JetQuery {
  std::string sql;         // "SELECT <row identity>, * FROM "<table>" ..."
  const TableInfo* table;  // the table of the query, in `schema`
  std::optional<JetShape> shape;  // as for JetStatement
};

// Translates the text of an updatable result set: "SELECT * FROM <table>"
// with optional WHERE and ORDER BY. The first result column of the emitted
// statement is the dialect's row identity. Throws tu::Error kDatabaseFailed
// for any other form or an unknown table.
JetQuery TranslateJetQuery(std::string_view sql, const Schema& schema, const Dialect& dialect);

// The translations of an engine whose dialect takes literals as parameters,
// kept by the shape of the Jet statement: statements that differ only in
// the literals that become parameters are translated once, and each gets
// the shape with its own literals and the statement as written beside it,
// as TranslateJet and TranslateJetQuery give them. Valid for one schema:
// cleared when it changes.
class TranslationCache {
 public:
  JetStatement statement(std::string_view sql, const Schema& schema, const Dialect& dialect);
  JetQuery query(std::string_view sql, const Schema& schema, const Dialect& dialect);
  void clear();

 private:
  std::unordered_map<std::string, JetStatement> statements_;
  std::unordered_map<std::string, JetQuery> queries_;
};

}  // namespace tu::db
