#include "db/connection_file.h"

#include <sstream>

#include "db/file_start.h"

namespace tu::db {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The most of a file that is looked through for its connection line: a
// connection file is a few lines; a practice database is not read whole.
constexpr size_t kConnectionFileRead = 1 << 20;

}  // namespace

std::string_view TrimLine(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<std::string> FirstConnectionLine(const std::string& hostPath) {
  std::istringstream file(FileStart(hostPath, kConnectionFileRead));
  char mark[kByteOrderMark.size()];
  if (!file.read(mark, sizeof mark) || std::string_view(mark, sizeof mark) != kByteOrderMark) {
    file.clear();
    file.seekg(0);
  }
  std::string line;
  while (file) {
    line.clear();
    char c = 0;
    // One byte more than the longest line, to tell a line too long. A line
    // ends at LF, CR LF or a bare CR, as in a tariff file.
    while (line.size() <= kLongestConnectionLine && file.get(c) && c != '\n' && c != '\r') line += c;
    if (c == '\r' && file.peek() == '\n') file.get(c);
    if (line.size() > kLongestConnectionLine) return std::nullopt;
    if (line.find('\0') != std::string::npos) return std::nullopt;  // binary content
    const std::string_view text = TrimLine(line);
    if (text.empty() || text.front() == '#') continue;
    return std::string(text);
  }
  return std::nullopt;
}

}  // namespace tu::db
