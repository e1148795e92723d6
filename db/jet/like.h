// Jet's LIKE.
#pragma once

#include <string_view>

namespace tu::db {

// Jet's LIKE: "*" any run of characters, "?" one character, "#" one digit,
// "[abc]", "[a-z]", "[!a-z]" one character of (not of) a set; everything
// else stands for itself. Without regard to case, by tu::UpperCase.
bool JetLike(std::string_view pattern, std::string_view text);

}  // namespace tu::db
