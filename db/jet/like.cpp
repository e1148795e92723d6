#include "db/jet/like.h"

#include "base/wildcard.h"

namespace tu::db {

bool JetLike(std::string_view pattern, std::string_view text) {
  return WildcardMatch(pattern, text, WildcardSyntax::jetLike);
}

}  // namespace tu::db
