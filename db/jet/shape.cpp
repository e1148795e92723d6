#include "db/jet/shape.h"

namespace tu::db {

namespace {

// Token `i` of `t` is the name `upper`, without regard to ASCII case.
bool IsWord(const std::vector<Token>& t, size_t i, std::string_view upper) {
  if (i >= t.size() || t[i].kind != TokenKind::name || t[i].text.size() != upper.size()) return false;
  for (size_t k = 0; k < upper.size(); ++k) {
    const char c = t[i].text[k];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[k]) return false;
  }
  return true;
}

// SELECT ... INTO: an INTO at parenthesis depth 0 after the first token.
bool SelectsInto(const std::vector<Token>& t) {
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSymbolToken(t, i, "(")) ++depth;
    if (IsSymbolToken(t, i, ")")) --depth;
    if (i >= 1 && depth == 0 && IsWord(t, i, "INTO")) return true;
  }
  return false;
}

}  // namespace

bool IsSymbolToken(const std::vector<Token>& t, size_t i, std::string_view symbol) {
  return i < t.size() && t[i].kind == TokenKind::symbol && t[i].text == symbol;
}

std::vector<bool> LiteralTokens(const std::vector<Token>& t) {
  std::vector<bool> literal(t.size(), false);
  const bool ddl = IsWord(t, 0, "CREATE") || IsWord(t, 0, "DROP") || IsWord(t, 0, "ALTER");
  const bool rows = (IsWord(t, 0, "SELECT") && !SelectsInto(t)) || IsWord(t, 0, "INSERT") ||
                    IsWord(t, 0, "UPDATE") || IsWord(t, 0, "DELETE");
  if (!rows || ddl) return literal;
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& token = t[i];
    if (IsWord(t, i, "ORDER") || IsWord(t, i, "GROUP")) break;
    if (token.kind != TokenKind::number && token.kind != TokenKind::string) continue;
    if (i > 0 && IsWord(t, i - 1, "LIKE")) continue;
    if (i + 1 < t.size() && t[i + 1].begin == token.end && t[i + 1].kind != TokenKind::symbol) continue;
    literal[i] = true;
  }
  return literal;
}

JetLiteral LiteralOf(const Token& token) {
  JetLiteral::Kind kind = JetLiteral::Kind::text;
  if (token.kind == TokenKind::number) {
    kind = token.text.find_first_not_of("0123456789") == std::string::npos ? JetLiteral::Kind::integer
                                                                            : JetLiteral::Kind::decimal;
  }
  return JetLiteral{kind, token.text};
}

std::optional<JetShape> ShapeAsWritten(std::string_view sql) {
  std::vector<Token> tokens = TokenizeJet(sql);
  if (!tokens.empty() && IsSymbolToken(tokens, tokens.size() - 1, ";")) tokens.pop_back();
  const std::vector<bool> literal = LiteralTokens(tokens);
  JetShape shape;
  size_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!literal[i]) continue;
    shape.sql.append(sql.substr(copied, tokens[i].begin - copied));
    shape.slots.push_back({shape.sql.size(), 1, shape.literals.size()});
    shape.sql += '?';
    copied = tokens[i].end;
    shape.literals.push_back(LiteralOf(tokens[i]));
  }
  if (shape.literals.empty()) return std::nullopt;
  shape.sql.append(sql.substr(copied));
  return shape;
}

}  // namespace tu::db
