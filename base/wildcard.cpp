#include "base/wildcard.h"

#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"

namespace tu {

namespace {

// One element of a parsed pattern: a star, or something that stands for
// exactly one character.
struct Atom {
  enum Kind { literal, any, digit, set, star };
  explicit Atom(Kind k, char32_t ch = 0) : kind(k), c(ch) {}

  Kind kind;
  char32_t c;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // of a set, both ends included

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

// The atoms of an upper-cased pattern; runs of "*" become one star.
std::vector<Atom> Parse(const std::u32string& p, WildcardSyntax syntax) {
  const bool jet = syntax == WildcardSyntax::jetLike;
  std::vector<Atom> atoms;
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == '*') {
      if (atoms.empty() || atoms.back().kind != Atom::star) atoms.emplace_back(Atom::star);
    } else if (c == '?') {
      atoms.emplace_back(Atom::any);
    } else if (jet && c == '#') {
      atoms.emplace_back(Atom::digit);
    } else if (jet && c == '[' && p.find(U']', i + 1) != std::u32string::npos) {
      Atom atom(Atom::set);
      size_t k = i + 1;
      if (p[k] == '!' && p[k + 1] != ']') atom.negated = true, ++k;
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
      atoms.emplace_back(Atom::literal, c);
    }
  }
  return atoms;
}

std::u32string Upper(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = UpperCaseOf(c);
  return out;
}

}  // namespace

bool WildcardMatch(std::u32string_view pattern, std::u32string_view text, WildcardSyntax syntax) {
  const std::vector<Atom> atoms = Parse(Upper(pattern), syntax);
  const std::u32string s = Upper(text);
  // Greedy match with a return to the last star on a mismatch: every other
  // atom stands for exactly one character, so this finds a match whenever
  // there is one, and it never takes exponential time.
  size_t p = 0, t = 0, starAtom = std::string::npos, starText = 0;
  while (t < s.size()) {
    if (p < atoms.size() && atoms[p].kind == Atom::star) {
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
  while (p < atoms.size() && atoms[p].kind == Atom::star) ++p;
  return p == atoms.size();
}

bool WildcardMatch(std::string_view pattern, std::string_view text, WildcardSyntax syntax) {
  return WildcardMatch(DecodeUtf8(pattern), DecodeUtf8(text), syntax);
}

}  // namespace tu
