// The tokens of one Jet statement and the engine's text that each of them
// will be written as: the working copy that every stage of the translation
// rewrites.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/jet/dialect.h"
#include "db/jet/tokenizer.h"

namespace tu::db {

class TokenText {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Tokenizes one statement; a trailing ";" is dropped. Throws tu::Error
  // kDatabaseFailed for an empty statement or text after its end.
  explicit TokenText(std::string_view sql);

  size_t size() const { return tokens_.size(); }
  const std::vector<Token>& tokens() const { return tokens_; }
  const Token& operator[](size_t i) const { return tokens_[i]; }

  bool inRange(size_t i) const { return i < tokens_.size(); }
  bool isSymbol(size_t i, std::string_view symbol) const;
  // A plain name equal to `upper` without regard to ASCII case.
  bool isKeyword(size_t i, std::string_view upper) const;
  bool isAnyKeyword(size_t i, std::initializer_list<std::string_view> words) const;
  bool isName(size_t i) const;  // plain or [bracketed]

  // The ")" closing the "(" at `open`, and back; npos when none.
  size_t matchingClose(size_t open) const;
  size_t matchingOpen(size_t close) const;
  // The first `keyword` at parenthesis depth 0 from `from` on; npos if none.
  size_t findAtTopLevel(std::string_view keyword, size_t from) const;

  // The engine's text of token `i`; the token as written until a stage sets it.
  std::string& text(size_t i) { return out_[i]; }
  // Tokens (first, last] are written as part of `first` from now on.
  void absorb(size_t first, size_t last);
  bool absorbed(size_t i) const { return absorbed_[i]; }
  // Puts `wrap` around the text of tokens [from, to).
  void wrap(size_t from, size_t to, const Dialect::Wrap& wrap);

  // The engine's text of tokens [from, to), with the blanks written between
  // them as in the statement.
  std::string render(size_t from, size_t to) const;
  std::string render() const { return render(0, tokens_.size()); }

 private:
  std::string_view sql_;
  std::vector<Token> tokens_;
  std::vector<std::string> out_, prefix_, suffix_;
  std::vector<bool> absorbed_;
};

}  // namespace tu::db
