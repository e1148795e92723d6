#include "db/jet/token_text.h"

#include <algorithm>

namespace tu::db {

TokenText::TokenText(std::string_view sql) : sql_(sql), tokens_(TokenizeJet(sql)) {
  if (!tokens_.empty() && isSymbol(tokens_.size() - 1, ";")) tokens_.pop_back();
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if (isSymbol(i, ";")) throw StatementError("Zeichen nach dem Ende der SQL-Anweisung");
  }
  if (tokens_.empty()) throw StatementError("Leere SQL-Anweisung");
  out_.reserve(tokens_.size());
  for (const Token& token : tokens_) out_.push_back(token.text);
  prefix_.resize(tokens_.size());
  suffix_.resize(tokens_.size());
  absorbed_.assign(tokens_.size(), false);
}

bool TokenText::isSymbol(size_t i, std::string_view symbol) const {
  return inRange(i) && tokens_[i].kind == TokenKind::symbol && tokens_[i].text == symbol;
}

bool TokenText::isKeyword(size_t i, std::string_view upper) const {
  if (!inRange(i) || tokens_[i].kind != TokenKind::name) return false;
  const std::string& text = tokens_[i].text;
  if (text.size() != upper.size()) return false;
  // As AsciiUpper compares, without writing the text anew.
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k] >= 'a' && text[k] <= 'z' ? static_cast<char>(text[k] - 'a' + 'A') : text[k];
    if (c != upper[k]) return false;
  }
  return true;
}

bool TokenText::isAnyKeyword(size_t i, std::initializer_list<std::string_view> words) const {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return isKeyword(i, word); });
}

bool TokenText::isName(size_t i) const {
  return inRange(i) && (tokens_[i].kind == TokenKind::name || tokens_[i].kind == TokenKind::bracketed);
}

size_t TokenText::matchingClose(size_t open) const {
  int depth = 0;
  for (size_t i = open; i < tokens_.size(); ++i) {
    if (isSymbol(i, "(")) ++depth;
    if (isSymbol(i, ")") && --depth == 0) return i;
  }
  return npos;
}

size_t TokenText::matchingOpen(size_t close) const {
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (isSymbol(i, ")")) ++depth;
    if (isSymbol(i, "(") && --depth == 0) return i;
  }
  return npos;
}

size_t TokenText::findAtTopLevel(std::string_view keyword, size_t from) const {
  int depth = 0;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if (isSymbol(i, "(")) ++depth;
    if (isSymbol(i, ")")) --depth;
    if (i >= from && depth == 0 && isKeyword(i, keyword)) return i;
  }
  return npos;
}

void TokenText::absorb(size_t first, size_t last) {
  for (size_t k = first + 1; k <= last && k < tokens_.size(); ++k) absorbed_[k] = true;
}

void TokenText::wrap(size_t from, size_t to, const Dialect::Wrap& wrap) {
  if (from >= to) return;
  prefix_[from].insert(0, wrap.before);
  suffix_[to - 1] += wrap.after;
}

std::string TokenText::render(size_t from, size_t to) const {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    if (absorbed_[i]) {
      text += prefix_[i];
      text += suffix_[i];
      continue;
    }
    if (i > from) {
      const size_t gapBegin = tokens_[i - 1].end, gapEnd = tokens_[i].begin;
      if (gapEnd > gapBegin) {
        text.append(sql_.substr(gapBegin, gapEnd - gapBegin));
      } else if (tokens_[i - 1].kind == TokenKind::symbol && tokens_[i].kind == TokenKind::symbol &&
                 ((tokens_[i - 1].text == "-" && tokens_[i].text == "-") ||
                  (tokens_[i - 1].text == "/" && tokens_[i].text == "*"))) {
        text += ' ';  // two symbols that would read as one ("--", "/*") stay apart
      }
    }
    text += prefix_[i];
    text += out_[i];
    text += suffix_[i];
  }
  return text;
}

}  // namespace tu::db
