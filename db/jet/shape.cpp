#include "db/jet/shape.h"

namespace tu::db {

std::optional<JetShape> ShapeAsWritten(std::string_view sql) {
  std::vector<Token> tokens = TokenizeJet(sql);
  if (!tokens.empty() && tokens.back().kind == TokenKind::symbol && tokens.back().text == ";") tokens.pop_back();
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
