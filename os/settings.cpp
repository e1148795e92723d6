#include "os/settings.h"

#include <algorithm>
#include <string_view>
#include <vector>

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

namespace {

constexpr const char* kDrives = "Laufwerke";

// `value` with the escapes that Unescaped reads, in quotes where blanks at
// its ends or a list's separators would change it, as QSettings writes it.
std::string Escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  const bool quoted = value.find_first_of(",;=") != std::string::npos || value.starts_with(' ') ||
                      value.ends_with(' ');
  return quoted ? "\"" + out + "\"" : out;
}

}  // namespace

std::string KeepSetting(const std::string& section, const std::string& key, const std::string& value) {
  const std::string path = Env::Default().settingsFile();
  if (path.empty()) return "es gibt keinen Ort für die Einstellungen";
  if (std::string refusal = Env::Default().writeRefusal(path); !refusal.empty()) return refusal;
  std::string bytes;
  if (Env::Default().exists(path) && !Env::Default().readFile(path, bytes))
    return "die Datei " + path + " lässt sich nicht lesen";
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  const std::string entry = key + "=" + Escaped(value);
  // The lines as they are, the key's line in the section replaced, or the
  // key added at the section's end, or the section at the file's end.
  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    lines.push_back(bytes.substr(start, end - start));
    start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  bool inSection = false, kept = false;
  size_t sectionEnd = std::string::npos;
  for (size_t i = 0; i < lines.size() && !kept; ++i) {
    const std::string_view line = TrimBlanks(lines[i]);
    if (!line.empty() && line.front() == '[') {
      if (inSection) break;
      inSection = line == "[" + section + "]";
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (!line.empty() && line.front() != ';' && line.front() != '#') sectionEnd = i + 1;
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos && TrimBlanks(line.substr(0, equals)) == key) {
      lines[i] = entry;
      kept = true;
    }
  }
  if (!kept && sectionEnd != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
  } else if (!kept) {
    if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && !Env::Default().makeDirectories(path.substr(0, slash)))
    return "der Ordner für " + path + " lässt sich nicht anlegen";
  return Env::Default().writeFile(path, text);
}

std::string KeptDriveRoot(char letter, std::string* problem) {
  const std::string folder = ReadSetting(kDrives, std::string(1, letter), problem);
  return !folder.empty() && Env::Default().isDirectory(folder) ? folder : "";
}

std::string KeepDriveRoot(char letter, const std::string& folder) {
  return KeepSetting(kDrives, std::string(1, letter), folder);
}

}  // namespace tu
