// The Env of POSIX systems: paths are passed to the system as the bytes they
// are. Drive X is the directory named by TARIFUPDATE_DRIVE_X (relative to
// the working directory where it is not absolute), else /mnt/x, where WSL
// mounts the Windows drives.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "os/env.h"
#include "os/process_io.h"

namespace tu {

namespace {

namespace fs = std::filesystem;

class PosixAppendableFile : public AppendableFile {
 public:
  explicit PosixAppendableFile(int fd) : fd_(fd) {}
  ~PosixAppendableFile() override { ::close(fd_); }
  PosixAppendableFile(const PosixAppendableFile&) = delete;
  PosixAppendableFile& operator=(const PosixAppendableFile&) = delete;

  bool append(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// Writes all of `bytes` to `fd`; false with errno set when the system took
// less.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// What the rule of Env::writeRefusal sees in `info`, which lstat or fstat
// filled.
PlaceFound Found(const struct stat& info) {
  PlaceFound found;
  found.link = S_ISLNK(info.st_mode);
  found.regular = S_ISREG(info.st_mode);
  found.names = static_cast<uint64_t>(info.st_nlink);
  for (const GuardedFile& guarded : GuardedFiles()) {
    struct stat other {};
    if (::stat(guarded.hostPath.c_str(), &other) == 0 && other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
      found.guardedAs = guarded.name;
      break;
    }
  }
  return found;
}

// What a FIFO without a reader, or a device without its hardware, is found to be.
PlaceFound NotRegular() {
  PlaceFound found;
  found.regular = false;
  return found;
}

class PosixEnv : public Env {
 public:
  bool readFile(const std::string& path, std::string& bytes) override {
    // Not waiting for a pipe's writer, not following a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return false;
    }
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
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

  bool readStart(const std::string& path, size_t count, std::string& bytes) override {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bytes.resize(ok ? count : 0);
    size_t done = 0;
    while (ok && done < count) {
      const ssize_t n = ::read(fd, bytes.data() + done, count - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        ok = false;
      }
    }
    ::close(fd);
    bytes.resize(ok ? done : 0);
    return ok;
  }

  PlaceFound writePlace(const std::string& path) override {
    struct stat info {};
    // Nothing there, or nothing to be seen: the write itself says why it fails.
    if (::lstat(path.c_str(), &info) != 0) return {};
    return Found(info);
  }

  std::string writeFile(const std::string& path, std::string_view bytes) override {
    if (std::string refusal = writeRefusal(path); !refusal.empty()) return refusal;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Hidden beside the target, so that the rename stays within one file
    // system and no wildcard search of the program finds it.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // The mode a file created with open(0666) gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    if (!error && !WriteAll(fd, bytes)) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    // A full disk or a lost share may show only when the file is closed.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
      ::unlink(temporary.c_str());
      return std::strerror(error);
    }
    return "";
  }

  std::unique_ptr<AppendableFile> openAppendable(const std::string& path, std::string& problem) override {
    // A FIFO or device is not even opened: opening some has effects of its own.
    problem = writeRefusal(path);
    if (!problem.empty()) return nullptr;
    // Not through a link, not waiting for a FIFO's reader, should one have
    // been put there since.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                          0644);
    if (fd < 0) {
      // ENXIO: a FIFO without a reader, or a device without its hardware.
      problem = errno == ELOOP ? kRefusedLink : errno == ENXIO ? RuleRefusal(NotRegular())
                                                               : std::string(std::strerror(errno));
      return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      problem = std::strerror(errno);
    } else {
      problem = RuleRefusal(Found(info));
    }
    if (!problem.empty()) {
      ::close(fd);
      return nullptr;
    }
    // A regular file's writes do not block; the flag is cleared all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixAppendableFile>(fd);
  }

  bool makeDirectories(const std::string& path) override {
    std::error_code error;
    fs::create_directories(path, error);
    return isDirectory(path);
  }

  bool exists(const std::string& path) override {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
  }

  bool isDirectory(const std::string& path) override {
    std::error_code error;
    return fs::is_directory(path, error);
  }

  bool isRegularFile(const std::string& path) override {
    std::error_code error;
    return fs::is_regular_file(path, error);
  }

  bool isWritable(const std::string& path) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
  }

  bool readableByOthers(const std::string& path) override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
  }

  bool isSameFile(const std::string& path, const std::string& other) override {
    struct stat a {}, b {};
    return ::lstat(path.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
  }

  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) return false;
      std::error_code statusError;
      entries.push_back(DirectoryEntry{it->path().filename().string(), it->is_regular_file(statusError),
                                       it->is_symlink(statusError)});
    }
    return !error;
  }

  std::string absolutePath(const std::string& path) override {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.string();
  }

  std::string canonicalPath(const std::string& path) override {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return fs::path(path).lexically_normal().string();
    return canonical.string();
  }

  std::string currentDirectory() override {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    return error ? "/" : cwd.string();
  }

  std::string driveRoot(char letter) override {
    const std::string variable = std::string("TARIFUPDATE_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value && *value) return (fs::path(currentDirectory()) / value).lexically_normal().string();
    return std::string("/mnt/") + static_cast<char>(letter - 'A' + 'a');
  }

  std::optional<std::string> variable(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }

  std::string driveDirectory(char) override { return ""; }

  bool driveRootFixed(char letter) override {
    const char* value = std::getenv((std::string("TARIFUPDATE_DRIVE_") + letter).c_str());
    return value && *value;
  }

  std::string settingsFile() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (config && *config == '/') {
      folder = config;
    } else if (home && *home) {
      folder = std::string(home) + "/.config";
    } else {
      return "";
    }
    return folder + "/tarifupdate/tarifupdate.conf";
  }

  bool isTerminal(StandardStream stream) override {
    return ::isatty(stream == StandardStream::out ? STDOUT_FILENO : STDERR_FILENO) == 1;
  }

  LocalTime localNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  }

  bool localSocketAnswers(const std::string& path) override {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
  }
};

}  // namespace

Env& SystemEnv() {
  static PosixEnv env;
  return env;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

// The streams pass the protocol's bytes through as they are.
void UseConsoleStreams() {}

}  // namespace tu
