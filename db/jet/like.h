// Jet's LIKE.
#pragma once

#include <string_view>

namespace tu::db {

// Jet's LIKE: "*" any run of characters, "?" one character, "#" one digit,
// "[abc]", "[a-z]", "[!a-z]" one character of (not of) a set; everything
// else stands for itself; without regard to case. The one wildcard matcher
// (base/wildcard.h) does the work.
bool JetLike(std::string_view pattern, std::string_view text);

}  // namespace tu::db
