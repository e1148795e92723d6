// The Env of Windows: paths are widened to UTF-16 and handed to the wide
// functions of the Win32 API, and what the system reports back is UTF-8
// again, so that umlauts in file names survive. Drive X is the real drive
// X:; a drive that GetDriveTypeW does not know, or whose root cannot be
// reached (a mapped share that is not connected), has no directory.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "base/wide.h"
#include "os/env.h"
#include "os/process_io.h"

namespace tu {

namespace {

// The system's words for an error, without the line break at their end.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? Narrow(std::wstring_view(text, length)) : "Fehler " + std::to_string(error);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes it now; false when closing failed (a full disk may show only here).
  bool close() {
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

class Win32AppendableFile : public AppendableFile {
 public:
  explicit Win32AppendableFile(HANDLE file) : file_(file) {}
  bool append(std::string_view bytes) override { return WriteAll(file_.get(), bytes); }

 private:
  Handle file_;
};

// "X:\" or "X:/" alone: the root of a drive.
bool IsDriveRoot(const std::wstring& path) {
  return path.size() == 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

DWORD Attributes(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (IsDriveRoot(wide)) {
    const UINT type = GetDriveTypeW(wide.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(wide.c_str());
}

// The drive letter of an absolute path in upper case, as the system writes
// it when it names the working directory.
std::string WithUpperDrive(std::string path) {
  if (path.size() >= 2 && path[1] == ':' && path[0] >= 'a' && path[0] <= 'z') path[0] = static_cast<char>(path[0] - 32);
  return path;
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return WithUpperDrive(Narrow(full));
}

bool ListMatching(const std::string& path, const std::string& pattern, std::vector<DirectoryEntry>& entries) {
  std::wstring search = Wide(path);
  if (!search.empty() && search.back() != L'\\' && search.back() != L'/') search += L'\\';
  search += Wide(pattern);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    // A directory without a matching entry is no failure.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const bool regular = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    const bool link =
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    entries.push_back(DirectoryEntry{Narrow(name), regular, link});
  } while (FindNextFileW(find, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return complete;
}

// The volume and index of the file at `path`.
bool Identify(const std::string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION& information) {
  Handle file(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  return file.valid() && GetFileInformationByHandle(file.get(), &information);
}

// The path the system gives for the file open as `handle`, links resolved;
// empty where it gives none.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return L"";
}

// Whether the file open as `file` is the entry that `path` names in its
// folder, and not one reached through a link the system follows unseen:
// Wine shows a symbolic link of the host as the file it names. True where
// the system does not tell.
bool ReachedAsNamed(HANDLE file, const std::string& path) {
  const std::wstring full = Wide(FullPath(path));
  const size_t slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return true;
  Handle folder(CreateFileW(full.substr(0, slash + 1).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) return true;
  const std::wstring finalFolder = FinalPath(folder.get()), finalFile = FinalPath(file);
  if (finalFolder.empty() || finalFile.empty()) return true;
  std::wstring expected = finalFolder;
  if (expected.back() != L'\\') expected += L'\\';
  expected += full.substr(slash + 1);
  return CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), finalFile.c_str(),
                              static_cast<int>(finalFile.size()), TRUE) == CSTR_EQUAL;
}

// What the rule of Env::writeRefusal sees in the file open as `file` from
// `path`, which was opened without following a reparse point.
PlaceFound Found(HANDLE file, const std::string& path) {
  PlaceFound found;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information)) {
    found.regular = false;
    return found;
  }
  found.link = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !ReachedAsNamed(file, path);
  found.regular = !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  found.names = information.nNumberOfLinks;
  for (const GuardedFile& guarded : GuardedFiles()) {
    BY_HANDLE_FILE_INFORMATION other;
    if (Identify(guarded.hostPath, 0, other) && other.dwVolumeSerialNumber == information.dwVolumeSerialNumber &&
        other.nFileIndexHigh == information.nFileIndexHigh && other.nFileIndexLow == information.nFileIndexLow) {
      found.guardedAs = guarded.name;
      break;
    }
  }
  return found;
}

// What the attributes at `path` alone refuse, before anything is opened
// there: a reparse point, a directory or a device (a pipe or a reserved
// name such as NUL is one).
PlaceFound FoundByAttributes(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  PlaceFound found;
  if (attributes == INVALID_FILE_ATTRIBUTES) return found;
  found.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  found.regular = !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  return found;
}

class Win32Env : public Env {
 public:
  bool readFile(const std::string& path, std::string& bytes) override {
    // Data on the share only: no directory, device or link.
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))) {
      return false;
    }
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) bytes.reserve(static_cast<size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return false;
      if (read == 0) return true;
      bytes.append(buffer, read);
    }
  }

  bool readStart(const std::string& path, size_t count, std::string& bytes) override {
    bytes.clear();
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
    bytes.resize(count);
    size_t done = 0;
    while (done < count) {
      DWORD read = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count - done, 1 << 20));
      if (!ReadFile(file.get(), bytes.data() + done, wanted, &read, nullptr)) {
        bytes.clear();
        return false;
      }
      if (read == 0) break;
      done += read;
    }
    bytes.resize(done);
    return true;
  }

  PlaceFound writePlace(const std::string& path) override {
    if (const PlaceFound found = FoundByAttributes(path); !RuleRefusal(found).empty()) return found;
    Handle file(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Nothing there, or nothing to be seen: the write itself says why it fails.
    if (!file.valid()) return {};
    return Found(file.get(), path);
  }

  // A new file beside it, made durable, then renamed over it: on failure the
  // old file stays as it was.
  std::string writeFile(const std::string& path, std::string_view bytes) override {
    if (std::string refusal = writeRefusal(path); !refusal.empty()) return refusal;
    const std::wstring target = Wide(path);
    const std::wstring temporary = target + L".tarifupdate-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    std::string failure;
    {
      Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
      if (!file.valid()) return SystemMessage(GetLastError());
      if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) failure = SystemMessage(GetLastError());
      if (!file.close() && failure.empty()) failure = SystemMessage(GetLastError());
    }
    if (failure.empty() &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      failure = SystemMessage(GetLastError());
    }
    if (!failure.empty()) DeleteFileW(temporary.c_str());
    return failure;
  }

  std::unique_ptr<AppendableFile> openAppendable(const std::string& path, std::string& problem) override {
    // A pipe or device is not even opened.
    problem = RuleRefusal(FoundByAttributes(path));
    if (!problem.empty()) return nullptr;
    // The reparse point itself, should one have been put there since.
    HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      problem = SystemMessage(GetLastError());
      return nullptr;
    }
    auto appendable = std::make_unique<Win32AppendableFile>(file);
    problem = RuleRefusal(Found(file, path));
    if (!problem.empty()) return nullptr;
    return appendable;
  }

  bool makeDirectories(const std::string& path) override {
    if (isDirectory(path)) return true;
    const std::string full = FullPath(path);
    const size_t slash = full.find_last_of("\\/");
    // The drive's root, or a folder whose parent is there now.
    if (slash != std::string::npos && slash > 2) makeDirectories(full.substr(0, slash));
    CreateDirectoryW(Wide(full).c_str(), nullptr);
    return isDirectory(path);
  }

  bool exists(const std::string& path) override { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

  bool isDirectory(const std::string& path) override {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool isRegularFile(const std::string& path) override {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  }

  bool isWritable(const std::string& path) override {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file another program has open is still one the program may write.
    return file.valid() || GetLastError() == ERROR_SHARING_VIOLATION;
  }

  // Windows keeps access lists, not modes.
  bool readableByOthers(const std::string&) override { return false; }

  bool isSameFile(const std::string& path, const std::string& other) override {
    BY_HANDLE_FILE_INFORMATION a, b;
    return Identify(path, FILE_FLAG_OPEN_REPARSE_POINT, a) && Identify(other, 0, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
  }

  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    if (!isDirectory(path)) return false;
    return ListMatching(path, "*", entries);
  }

  bool findFiles(const std::string& path, const std::string& pattern, std::vector<DirectoryEntry>& entries) override {
    if (!isDirectory(path)) return false;
    return ListMatching(path, pattern, entries);
  }

  std::string absolutePath(const std::string& path) override { return FullPath(path); }

  // Windows resolves "." and ".." lexically; a drive's root stands for
  // itself, whatever lies behind it.
  std::string canonicalPath(const std::string& path) override { return FullPath(path); }

  std::string currentDirectory() override {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return "C:\\";
    std::wstring directory(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, directory.data());
    if (length == 0 || length >= needed) return "C:\\";
    directory.resize(length);
    return WithUpperDrive(Narrow(directory));
  }

  std::string driveRoot(char letter) override { return std::string(1, letter) + ":\\"; }

  // The drive is the system's own.
  bool driveRootFixed(char) override { return true; }
  // tarifupdate.ini beside the program, which the practice's IT writes
  // (the program itself writes no settings on Windows).
  std::string settingsFile() override {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return "";
    path.resize(length);
    const size_t slash = path.find_last_of(L"\\/");
    return Narrow(path.substr(0, slash == std::wstring::npos ? 0 : slash + 1)) + "tarifupdate.ini";
  }

  std::string driveDirectory(char letter) override {
    return variable(std::string("=") + letter + ":").value_or("");
  }

  // The wide environment: the ANSI one would lose what its code page lacks.
  std::optional<std::string> variable(const std::string& name) override {
    const std::wstring wideName = Wide(name);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    if (length >= needed) return std::nullopt;
    value.resize(length);
    return Narrow(value);
  }

  bool isTerminal(StandardStream stream) override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream == StandardStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) !=
           0;
  }

  LocalTime localNow() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  }

  // No X server to ask on Windows.
  bool localSocketAnswers(const std::string&) override { return true; }
};

}  // namespace

Env& SystemEnv() {
  static Win32Env env;
  return env;
}

namespace {

// A stream buffer that writes UTF-8 text to a console as UTF-16. A sequence
// cut at the end of a write waits for its remaining bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    return count;
  }
  int sync() override {
    size_t complete = pending_.size();
    size_t start = complete;
    size_t continuation = 0;
    while (start > 0 && continuation < 3 && (static_cast<unsigned char>(pending_[start - 1]) & 0xC0) == 0x80) {
      --start;
      ++continuation;
    }
    if (start > 0) {
      const auto first = static_cast<unsigned char>(pending_[start - 1]);
      const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (continuation + 1 < length) complete = start - 1;
    }
    const std::wstring text = Wide(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    for (size_t done = 0; done < text.size();) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
      if (!WriteConsoleW(console_, text.data() + done, chunk, &written, nullptr) || written == 0) return -1;
      done += written;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

void Use(std::ostream& stream, FILE* file, DWORD handleId) {
  HANDLE handle = GetStdHandle(handleId);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode)) {
    // The status line is rewritten in place with "\r" and ESC [ K, which a
    // console obeys once it is asked to.
    SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    // Never freed: the streams flush into it as the process ends.
    stream.rdbuf(new ConsoleBuffer(handle));
  } else {
    _setmode(_fileno(file), _O_BINARY);
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

void UseConsoleStreams() {
  Use(std::cout, stdout, STD_OUTPUT_HANDLE);
  Use(std::cerr, stderr, STD_ERROR_HANDLE);
}

}  // namespace tu
