// The line reader of tariff files on any bytes: the decoded text is UTF-8,
// no line holds a line end, reading ends, and rewinding gives the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/text.h"
#include "os/text_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> ReadAll(tu::TextFile& file) {
  std::vector<std::string> lines;
  int64_t position = file.position();
  while (!file.atEnd()) {
    std::string line = file.readLine();
    Check(file.position() > position && file.position() <= file.size());
    position = file.position();
    Check(file.lineNumber() == static_cast<int64_t>(lines.size()) + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tu::TextFile file = tu::TextFile::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.txt");
  const std::vector<std::string> lines = ReadAll(file);
  for (const std::string& line : lines) {
    Check(line.find_first_of("\r\n") == std::string::npos);
    Check(tu::IsValidUtf8(line));
    // What the reader does with a line and its fields.
    const std::string upper = tu::UpperCase(tu::TrimBlanks(line));
    Check(tu::IsValidUtf8(upper));
    Check(tu::EqualsNoCase(line, line));
    try {
      const tu::Date date = tu::ParseDateText(line);
      Check(tu::IsValidDate(date.year, date.month, date.day));
      tu::Date stored;
      Check(tu::ParseStoredDate(date.iso(), stored) && stored == date);
    } catch (const tu::Error& error) {
      Check(error.number() == tu::kTypeMismatch);
    }
  }
  file.rewind();
  Check(file.lineNumber() == 0);
  Check(ReadAll(file) == lines);
  return 0;
}
