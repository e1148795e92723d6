#include "platform/settings.h"

#include <algorithm>
#include <string_view>

#include "platform/env.h"
#include "platform/text.h"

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

std::string ReadSetting(const std::string& section, const std::string& key, std::string* problem) {
  const std::string path = Env::Default().settingsFile();
  std::string bytes;
  if (path.empty() || !Env::Default().readFile(path, bytes)) return "";
  std::string_view rest(bytes);
  // A byte-order mark, as editors on Windows write one.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  bool inSection = false;
  while (!rest.empty()) {
    // A line ends at LF, CR LF or a bare CR, as in a tariff file.
    const size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    std::string_view line = TrimBlanks(rest.substr(0, end));
    rest.remove_prefix(end);
    if (rest.starts_with("\r\n")) {
      rest.remove_prefix(2);
    } else if (!rest.empty()) {
      rest.remove_prefix(1);
    }
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      inSection = line == "[" + section + "]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)) != key) continue;
    // A NUL would cut the value short wherever it is handed to the system.
    if (line.find('\0') != std::string_view::npos) {
      if (problem) {
        *problem = "Die Einstellung " + key + " in [" + section + "] der Datei " + path +
                   " enthält ein NUL-Zeichen und gilt nicht.";
      }
      return "";
    }
    bool ok = false;
    std::string value = Unescaped(line.substr(equals + 1), ok);
    return ok ? value : "";
  }
  return "";
}

std::string KeptDriveRoot(char letter, std::string* problem) {
  const std::string folder = ReadSetting("Laufwerke", std::string(1, letter), problem);
  return !folder.empty() && Env::Default().isDirectory(folder) ? folder : "";
}

}  // namespace tu
