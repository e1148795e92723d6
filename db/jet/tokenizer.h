// The tokens of a Jet SQL statement, and the small text helpers that every
// stage of the translation shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace tu::db {

enum class TokenKind {
  name,       // identifier as written: letters (also UTF-8), digits, "_"
  bracketed,  // [name]; text is the name without the brackets
  string,     // 'text' or Jet's "text"; text is the value, quotes undone
  number,     // 12, 13.7603, .5, 1e3
  parameter,  // ?
  symbol,     // operators and punctuation: ( ) , . = <> <= >= + - * / ; ...
};

struct Token {
  TokenKind kind;
  std::string text;
  size_t begin = 0;  // byte range in the statement
  size_t end = 0;
};

// Splits a Jet statement into tokens. Throws tu::Error kDatabaseFailed for
// an unterminated string or [name].
std::vector<Token> TokenizeJet(std::string_view sql);

// The error of a statement that Jet rejects: kDatabaseFailed, `message`.
Error StatementError(const std::string& message);
// The statement error of a table that the schema does not have
// (ErrorKind::kMissingTable).
Error MissingTableError(const std::string& table);

// "name" with embedded double quotes doubled: a quoted identifier, as both
// SQLite and PostgreSQL read it.
std::string QuoteName(std::string_view name);

// 'text' with embedded apostrophes doubled: a string literal.
std::string QuoteString(std::string_view text);

// ASCII letters in upper case, other bytes as they are: for keywords.
std::string AsciiUpper(std::string_view text);

}  // namespace tu::db
