#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/process_io.h"
#include "platform/wide.h"

namespace tu {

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
