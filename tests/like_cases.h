// Patterns of Jet's LIKE and texts they do or do not match, for every
// matcher that speaks that syntax.
#pragma once

#include <vector>

namespace tu::test {

struct LikeCase {
  const char* pattern;
  const char* text;
  bool matches;
};

inline const std::vector<LikeCase> kLikeCases = {
    {"Laufnummer", "Laufnummer", true},
    {"Laufnummer", "LAUFNUMMER", true},
    {"Laufnummer", "Laufnummer2", false},
    {"Lauf*", "Laufnummer", true},
    {"*nummer", "Laufnummer", true},
    {"L?ufnummer", "Laufnummer", true},
    {"L?fnummer", "Laufnummer", false},
    {"a*b*c", "axxbyybc", true},
    {"a*b*c", "axxbyyb", false},
    {"*", "", true},
    {"?", "", false},
    {"", "", true},
    {"äpfel", "ÄPFEL", true},
    {"Gel?scht", "Gelöscht", true},
    {"#*", "7a", true},
    {"#", "a", false},
    {"[A-C]ern", "bern", true},
    {"[!A-C]ern", "Bern", false},
    {"[!A-C]ern", "Kern", true},
    {"[*]", "*", true},
    {"[*]", "x", false},
    {"%", "%", true},
    {"%", "abc", false},
    {"_", "a", false},
    {"[abc", "[abc", true},
    {"[!]", "!", true},
    {"[!]", "a", false},
    {"[]x", "x", false},
    {"[a-]", "-", true},
    {"[a-]", "b", false},
    {"[a-cx]", "X", true},
    {"[a-cx]", "d", false},
    {"[ä-ü]", "Ö", true},
    {"[!ä-ü]", "ö", false},
    {"a[*]b", "a*b", true},
    {"[#]", "#", true},
    {"[#]", "1", false},
    {"[?]", "x", false},
    {"**a", "ba", true},
    {"*[0-9]", "Tarif9", true},
    {"*[0-9]", "Tarif", false},
};

}  // namespace tu::test
