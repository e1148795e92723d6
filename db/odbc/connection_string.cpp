#include "db/odbc/connection_string.h"


#include "base/text.h"
#include "db/connection_file.h"

namespace tu::db::odbc {

namespace {

constexpr std::string_view kPrefix = "odbc:";

}  // namespace

std::optional<std::string> ReadConnectionFile(const std::string& hostPath) {
  const std::optional<std::string> line = FirstConnectionLine(hostPath);
  if (!line || !line->starts_with(kPrefix)) return std::nullopt;
  return std::string(TrimLine(std::string_view(*line).substr(kPrefix.size())));
}

std::string AttributeValue(std::string_view value) {
  if (value.find_first_of(";{}=") == std::string_view::npos && TrimLine(value) == value) return std::string(value);
  std::string out = "{";
  for (const char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string AccessConnectionString(const std::string& hostPath, const std::string& driver) {
  std::string name = AttributeValue(driver);
  if (name.front() != '{') name = "{" + name + "}";
  return "Driver=" + name + ";DBQ=" + AttributeValue(hostPath) + ";Exclusive=1";
}

std::string ServerConnectionString(std::string_view connectionString) {
  std::string out(TrimLine(connectionString));
  if (!out.empty() && out.back() != ';') out += ';';
  return out + "Protocol=7.4-0";
}

std::vector<std::pair<std::string, std::string>> Attributes(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t equals = text.find('=', i);
    if (equals == std::string_view::npos) break;
    std::string key(TrimLine(text.substr(i, equals - i)));
    i = equals + 1;
    std::string value;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '{') {
      // Braced: up to the "}" that is not doubled.
      for (++i; i < text.size(); ++i) {
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += text[i];
      }
      const size_t end = text.find(';', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      const size_t end = text.find(';', i);
      value = std::string(TrimLine(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      i = end == std::string_view::npos ? text.size() : end + 1;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

Secrets SecretsOf(std::string_view connectionString) {
  Secrets secrets;
  for (const auto& [key, value] : Attributes(connectionString)) {
    const std::string upper = UpperCase(key);
    if (upper != "PWD" && upper != "PASSWORD") continue;
    secrets.add(value);
    secrets.add(AttributeValue(value));  // as written, braced
  }
  // As written after "PWD=" up to the next ";", also where the attributes
  // do not parse as they should.
  const std::string upper = UpperCase(connectionString);
  for (const std::string_view key : {"PWD=", "PASSWORD="}) {
    for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
      const size_t value = at + key.size();
      const size_t end = connectionString.find(';', value);
      secrets.add(
          std::string(TrimLine(connectionString.substr(value, end == std::string_view::npos ? end : end - value))));
    }
  }
  return secrets;
}

}  // namespace tu::db::odbc
