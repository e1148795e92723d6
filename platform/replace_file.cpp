#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tu {

namespace {

std::string Reason(int error) { return std::strerror(error ? error : EIO); }

}  // namespace

std::string ReplaceFile(const std::string& hostPath, const std::string& bytes) {
  const std::filesystem::path target(hostPath);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // Hidden beside the target, so that the rename stays within one file
  // system and a wildcard search for the report does not find it.
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  for (size_t done = 0; !error && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return Reason(error);
  }
  return "";
}

bool IsSameFile(const std::string& hostPath, const std::string& other) {
  struct stat a {}, b {};
  return ::lstat(hostPath.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace tu
