#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/text.h"

namespace tu {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string Decode(std::string bytes) {
  if (!IsValidUtf8(bytes)) return Cp1252ToUtf8(bytes);
  if (bytes.starts_with(kUtf8Bom)) bytes.erase(0, kUtf8Bom.size());
  return bytes;
}

// Reads all of the file at `path`; false when it cannot be opened or read
// (a directory included), so that no partial text passes as the whole file.
bool ReadAll(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

TextFile TextFile::Open(const std::string& hostPath, std::string name) {
  std::string bytes;
  if (!ReadAll(hostPath, bytes)) throw Error(kFileNotFound).withContext(name);
  return FromBytes(std::move(bytes), std::move(name));
}

TextFile TextFile::FromBytes(std::string bytes, std::string name) {
  return TextFile(Decode(std::move(bytes)), std::move(name));
}

std::string TextFile::readLine() {
  if (atEnd()) return {};
  const size_t end = text_.find_first_of("\r\n", next_);
  std::string line;
  if (end == std::string::npos) {
    line = text_.substr(next_);
    next_ = text_.size();
  } else {
    line = text_.substr(next_, end - next_);
    next_ = end + 1;
    if (text_[end] == '\r' && next_ < text_.size() && text_[next_] == '\n') ++next_;
  }
  ++lineNumber_;
  return line;
}

void TextFile::rewind() {
  next_ = 0;
  lineNumber_ = 0;
}

}  // namespace tu
