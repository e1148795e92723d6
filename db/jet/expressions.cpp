// Jet's expressions in the engine's SQL: function calls, LIKE, and the
// values that a text column is compared with.
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "db/jet/translation.h"

namespace tu::db {

void Translator::rewriteCallsAndLikes() {
  rewritten_.assign(t_.size(), false);
  for (size_t i = t_.size(); i-- > 0;) {
    if (isCall(i)) rewriteCall(i);
    if (isKeyword(i, "LIKE")) rewriteLike(i);
  }
}

void Translator::rewriteCall(size_t name) {
  if (rewritten_[name]) return;
  rewritten_[name] = true;
  const size_t close = t_.matchingClose(name + 1);
  const std::string upper = AsciiUpper(t_[name].text);
  if (close == npos) return;
  std::vector<std::string> args;
  size_t start = name + 2;
  int depth = 0;
  for (size_t k = name + 2; k <= close; ++k) {
    if (isSymbol(k, "(")) ++depth;
    if (isSymbol(k, ")")) --depth;
    if ((depth == 0 && isSymbol(k, ",")) || k == close) {
      if (k > start || !args.empty() || k != close) args.push_back(render(start, k));
      start = k + 1;
    }
  }
  if (std::optional<std::string> call = dialect_.call(upper, args)) {
    t_.text(name) = *call;
    t_.absorb(name, close);
  } else if (std::string function = dialect_.functionName(upper); !function.empty()) {
    t_.text(name) = function;
  }
}

size_t Translator::operandStart(size_t last) {
  while (last > 0 && t_.absorbed(last) && !isSymbol(last, ")")) --last;  // table.column
  if (!isSymbol(last, ")")) return last;
  size_t open = t_.matchingOpen(last);
  if (open == npos) return last;
  if (open > 0 && isCall(open - 1)) {
    rewriteCall(open - 1);
    return open - 1;
  }
  return open;
}

size_t Translator::operandEnd(size_t first) const {
  if (!isSymbol(first, "(") && !isCall(first)) return first;
  const size_t close = t_.matchingClose(isCall(first) ? first + 1 : first);
  return close == npos ? first : close;
}

void Translator::wrapComparedValues() {
  const Dialect::Wrap wrap = dialect_.comparedValue();
  if (wrap.before.empty() && wrap.after.empty()) return;
  auto wrapOperand = [&](size_t first) {
    if (!inRange(first) || t_.absorbed(first) || comparedColumn_[first]) return;
    if (isSymbol(first, ")") || isSymbol(first, ",") ||
        isAnyKeyword(first, {"AND", "OR", "NOT", "ALL", "ANY", "SOME"}))
      return;
    t_.wrap(first, operandEnd(first) + 1, wrap);
  };
  for (size_t i = 0; i < t_.size(); ++i) {
    if (t_.absorbed(i)) continue;
    if (IsComparison(t_[i]) && i > 0) {
      const size_t left = operandStart(i - 1);
      if (comparedColumn_[left]) wrapOperand(i + 1);
      if (inRange(i + 1) && comparedColumn_[i + 1]) wrapOperand(left);
      continue;
    }
    if (!comparedColumn_[i]) continue;
    size_t next = i + 1;
    while (inRange(next) && t_.absorbed(next)) ++next;  // table.column
    if (isKeyword(next, "NOT")) ++next;
    if (isKeyword(next, "IN") && isSymbol(next + 1, "(")) {
      const size_t close = t_.matchingClose(next + 1);
      for (size_t k = next + 2; k < close && close != npos; k = operandEnd(k) + 1) {
        if (isSymbol(k, ",")) continue;
        wrapOperand(k);
      }
    } else if (isKeyword(next, "BETWEEN")) {
      wrapOperand(next + 1);
      const size_t low = operandEnd(next + 1);
      if (isKeyword(low + 1, "AND")) wrapOperand(low + 2);
    }
  }
}

void Translator::rewriteLike(size_t like) {
  const bool negated = like > 0 && isKeyword(like - 1, "NOT");
  const size_t leftEnd = negated ? like - 1 : like;
  if (leftEnd == 0 || !inRange(like + 1)) return;
  const size_t leftFirst = operandStart(leftEnd - 1);
  const size_t rightLast = operandEnd(like + 1);
  const std::optional<std::string> rewritten =
      dialect_.like(render(leftFirst, leftEnd), render(like + 1, rightLast + 1), negated);
  if (!rewritten) return;
  t_.text(leftFirst) = *rewritten;
  t_.absorb(leftFirst, rightLast);
}

}  // namespace tu::db
