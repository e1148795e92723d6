#include "os/settings.h"

#include <string_view>

#include "base/text.h"
#include "os/env.h"

namespace tu {

namespace {

// A value as QSettings writes a text; nullopt-like empty result with `ok`
// false where its form is one this does not read.
std::string Unescaped(std::string_view value, bool& ok) {
  ok = true;
  value = TrimBlanks(value);
  if (!value.empty() && value.front() == '@') {
    ok = false;  // a value of another type (@ByteArray, @Variant, ...)
    return "";
  }
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < value.size()) {
      switch (value[++i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: ok = false; return "";
      }
    } else if (c == ',' && !quoted) {
      ok = false;  // a list
      return "";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string ReadSetting(const std::string& section, const std::string& key) {
  const std::string path = Env::Default().settingsFile();
  std::string bytes;
  if (path.empty() || !Env::Default().readFile(path, bytes)) return "";
  bool inSection = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = TrimBlanks(std::string_view(bytes).substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line = TrimBlanks(line.substr(0, line.size() - 1));
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      inSection = line == "[" + section + "]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)) != key) continue;
    bool ok = false;
    std::string value = Unescaped(line.substr(equals + 1), ok);
    return ok ? value : "";
  }
  return "";
}

std::string KeptDriveRoot(char letter) {
  const std::string folder = ReadSetting("Laufwerke", std::string(1, letter));
  return !folder.empty() && Env::Default().isDirectory(folder) ? folder : "";
}

}  // namespace tu
