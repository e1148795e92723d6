#include "db/postgres/connection_file.h"

#include <libpq-fe.h>

#include <fstream>
#include <string_view>

#include "db/postgres/errors.h"
#include "platform/env.h"

namespace tu::db::postgres {

namespace {

// A connection string is one line; a file whose first line is longer than
// this is no connection file.
constexpr size_t kLongestLine = 64 * 1024;

bool IsConnectionString(const std::string& text) {
  // libpq's message about a string it cannot read may quote any part of it,
  // the password too: it is never asked for.
  PQconninfoOption* options = PQconninfoParse(text.c_str(), nullptr);
  PQconninfoFree(options);
  return options != nullptr;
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
  for (bool first = true; file && line.size() <= kLongestLine; first = false) {
    line.clear();
    char c;
    while (line.size() <= kLongestLine && file.get(c) && c != '\n') line += c;
    if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (line.find('\0') != std::string::npos) return std::nullopt;  // binary content
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.size() > kLongestLine) return std::nullopt;
    std::string conninfo(text);
    if (!IsConnectionString(conninfo)) return std::nullopt;
    return conninfo;
  }
  return std::nullopt;
}

bool ShowsPasswordToOthers(const std::string& hostPath) {
  const std::optional<std::string> conninfo = ReadConnectionFile(hostPath);
  return conninfo && !SecretsOf(*conninfo).empty() && Env::Default().readableByOthers(hostPath);
}

}  // namespace tu::db::postgres
