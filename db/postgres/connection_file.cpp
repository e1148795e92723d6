#include "db/postgres/connection_file.h"

#include <libpq-fe.h>

#include <fstream>
#include <memory>
#include <string_view>

namespace tu::db::postgres {

namespace {

// A connection string is one line; a file whose first line is longer than
// this is no connection file.
constexpr size_t kLongestLine = 64 * 1024;

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

Options Parse(const std::string& conninfo) {
  // libpq's message about a string it cannot read may quote any part of it,
  // the password too: it is never used.
  return Options(PQconninfoParse(conninfo.c_str(), nullptr), &PQconninfoFree);
}

std::string_view Trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<std::string> ReadConnectionFile(const std::string& hostPath) {
  std::ifstream file(hostPath, std::ios::binary);
  std::string line;
  while (file && line.size() <= kLongestLine) {
    line.clear();
    char c;
    while (line.size() <= kLongestLine && file.get(c) && c != '\n') line += c;
    if (line.find('\0') != std::string::npos) return std::nullopt;  // binary content
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.size() > kLongestLine) return std::nullopt;
    std::string conninfo(text);
    if (!Parse(conninfo)) return std::nullopt;
    return conninfo;
  }
  return std::nullopt;
}

Secrets SecretsOf(const std::string& conninfo) {
  Secrets secrets;
  if (Options options = Parse(conninfo)) {
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
      if (std::string_view(option->keyword) == "password" && option->val) secrets.add(option->val);
    }
  }
  // As written: in a URI between ":" and "@" of the user part, or after
  // "password=", percent-encoded or quoted.
  const std::string_view text(conninfo);
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    const size_t authority = scheme + 3;
    const size_t end = text.find_first_of("/?", authority);
    const std::string_view user = text.substr(authority, end == std::string_view::npos ? end : end - authority);
    if (const size_t at = user.rfind('@'); at != std::string_view::npos) {
      if (const size_t colon = user.substr(0, at).find(':'); colon != std::string_view::npos)
        secrets.add(std::string(user.substr(colon + 1, at - colon - 1)));
    }
  }
  for (size_t at = text.find("password="); at != std::string_view::npos; at = text.find("password=", at + 1)) {
    const size_t value = at + 9;
    const size_t end = text.find_first_of(" &", value);
    secrets.add(std::string(text.substr(value, end == std::string_view::npos ? end : end - value)));
  }
  return secrets;
}

}  // namespace tu::db::postgres
