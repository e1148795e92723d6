#include "db/jet/tokenizer.h"

namespace tu::db {

namespace {

bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads a quoted run starting at the opening quote `sql[i]`; a doubled
// closing quote stands for one. Returns the index after the closing quote.
size_t ReadQuoted(std::string_view sql, size_t i, char close, std::string& value) {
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

// The end of the number starting at `i`: digits, an optional fraction and an
// optional exponent.
size_t NumberEnd(std::string_view sql, size_t i) {
  size_t k = i;
  while (k < sql.size() && IsDigit(static_cast<unsigned char>(sql[k]))) ++k;
  if (k < sql.size() && sql[k] == '.') {
    ++k;
    while (k < sql.size() && IsDigit(static_cast<unsigned char>(sql[k]))) ++k;
  }
  if (k < sql.size() && (sql[k] == 'e' || sql[k] == 'E')) {
    size_t e = k + 1;
    if (e < sql.size() && (sql[e] == '+' || sql[e] == '-')) ++e;
    if (e < sql.size() && IsDigit(static_cast<unsigned char>(sql[e]))) {
      k = e;
      while (k < sql.size() && IsDigit(static_cast<unsigned char>(sql[k]))) ++k;
    }
  }
  return k;
}

}  // namespace

Error StatementError(const std::string& message) {
  return Error(kDatabaseFailed, DescriptionOf(kDatabaseFailed) + ": " + message);
}

Error MissingTableError(const std::string& table) {
  return StatementError("Tabelle nicht gefunden: " + table).withKind(ErrorKind::kMissingTable, table);
}

std::vector<Token> TokenizeJet(std::string_view sql) {
  std::vector<Token> tokens;
  tokens.reserve(sql.size() / 4 + 4);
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
      const size_t k = NumberEnd(sql, i);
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

namespace {

std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out + quote;
}

}  // namespace

std::string QuoteName(std::string_view name) { return Quoted(name, '"'); }

std::string QuoteString(std::string_view text) { return Quoted(text, '\''); }

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace tu::db
