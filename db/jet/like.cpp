#include "db/jet/like.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace tu::db {

namespace {

// ---- LIKE -----------------------------------------------------------------

// Code points of UTF-8 text; a byte that starts no valid sequence counts as
// one character of its own.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool valid = length > 0 && i + length <= s.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      valid = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!valid) {
      out += static_cast<char32_t>(0xDC00 + b0);  // stands for the lone byte
      ++i;
    } else {
      out += cp;
      i += length;
    }
  }
  return out;
}

struct LikeAtom {
  enum Kind { literal, any, digit, set, star };
  explicit LikeAtom(Kind k, char32_t ch = 0) : kind(k), c(ch) {}

  Kind kind;
  char32_t c;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t x) const {
    switch (kind) {
      case literal:
        return x == c;
      case any:
        return true;
      case digit:
        return x >= '0' && x <= '9';
      case set: {
        bool in = false;
        for (const auto& [low, high] : ranges) in = in || (low <= x && x <= high);
        return in != negated;
      }
      case star:
        return false;
    }
    return false;
  }
};

std::vector<LikeAtom> ParseLike(const std::u32string& p) {
  std::vector<LikeAtom> atoms;
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == '*') {
      if (atoms.empty() || atoms.back().kind != LikeAtom::star) atoms.emplace_back(LikeAtom::star);
    } else if (c == '?') {
      atoms.emplace_back(LikeAtom::any);
    } else if (c == '#') {
      atoms.emplace_back(LikeAtom::digit);
    } else if (c == '[' && p.find(U']', i + 1) != std::u32string::npos) {
      LikeAtom atom(LikeAtom::set);
      size_t k = i + 1;
      if (k < p.size() && p[k] == '!' && p[k + 1] != ']') atom.negated = true, ++k;
      const size_t close = p.find(U']', k);
      for (; k < close; ++k) {
        if (k + 2 < close && p[k + 1] == '-') {
          atom.ranges.emplace_back(p[k], p[k + 2]);
          k += 2;
        } else {
          atom.ranges.emplace_back(p[k], p[k]);
        }
      }
      atoms.push_back(std::move(atom));
      i = close;
    } else {
      atoms.emplace_back(LikeAtom::literal, c);
    }
  }
  return atoms;
}

}  // namespace

bool JetLike(std::string_view pattern, std::string_view text) {
  const std::vector<LikeAtom> atoms = ParseLike(CodePoints(UpperCase(pattern)));
  const std::u32string s = CodePoints(UpperCase(text));
  // Greedy match with a return to the last "*" on a mismatch; every other
  // atom stands for exactly one character, so this is complete.
  size_t p = 0, t = 0, starAtom = std::string::npos, starText = 0;
  while (t < s.size()) {
    if (p < atoms.size() && atoms[p].kind == LikeAtom::star) {
      starAtom = p++;
      starText = t;
    } else if (p < atoms.size() && atoms[p].matches(s[t])) {
      ++p, ++t;
    } else if (starAtom != std::string::npos) {
      p = starAtom + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < atoms.size() && atoms[p].kind == LikeAtom::star) ++p;
  return p == atoms.size();
}

}  // namespace tu::db
