#include "db/jet/shape.h"

namespace tu::db {

std::vector<bool> ParameterLiterals(const TokenText& t) {
  std::vector<bool> literal(t.size(), false);
  const bool rows = (t.isKeyword(0, "SELECT") && t.findAtTopLevel("INTO", 1) == TokenText::npos) ||
                    t.isAnyKeyword(0, {"INSERT", "UPDATE", "DELETE"});
  if (!rows) return literal;
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& token = t[i];
    if (t.isAnyKeyword(i, {"ORDER", "GROUP"})) break;
    if (token.kind != TokenKind::number && token.kind != TokenKind::string) continue;
    if (i > 0 && t.isKeyword(i - 1, "LIKE")) continue;
    if (t.inRange(i + 1) && t[i + 1].begin == token.end && t[i + 1].kind != TokenKind::symbol) continue;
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
  const TokenText tokens(sql);
  const std::vector<bool> literal = ParameterLiterals(tokens);
  JetShape shape;
  size_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!literal[i]) continue;
    shape.sql.append(sql.substr(copied, tokens[i].begin - copied));
    shape.sql += '?';
    copied = tokens[i].end;
    shape.literals.push_back(LiteralOf(tokens[i]));
  }
  if (shape.literals.empty()) return std::nullopt;
  shape.sql.append(sql.substr(copied));
  return shape;
}

}  // namespace tu::db
