// Which literals of a Jet statement may stand as parameters, so that the
// statements that differ only in those literals share one text, the shape
// that an engine prepares once.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/jet/tokenizer.h"
#include "db/jet/translator.h"

namespace tu::db {

// For each of the tokens `t` of a statement: true for a literal that may
// become a parameter. In a statement that reads or changes rows, every
// number and string up to the first ORDER BY or GROUP BY (where a number
// names a column), except a LIKE pattern (a dialect rewrites it as a whole)
// and a literal that runs into the next token; none in any other statement.
std::vector<bool> LiteralTokens(const std::vector<Token>& t);

// Whether token `i` of `t` is the symbol `symbol`.
bool IsSymbolToken(const std::vector<Token>& t, size_t i, std::string_view symbol);

// The literal of token `token`, a number or a string.
JetLiteral LiteralOf(const Token& token);

// `sql` in its shape as Jet reads it: each literal that may become a
// parameter written as "?", the rest as written. Nullopt for a statement
// without such literals.
std::optional<JetShape> ShapeAsWritten(std::string_view sql);

}  // namespace tu::db
