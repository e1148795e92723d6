// A tariff file opened for reading as text: decoded as UTF-16 little- or
// big-endian when it starts with that byte-order mark (FF FE or FE FF; an
// unpaired surrogate or a last lone byte reads as U+FFFD), else as UTF-8
// when the whole file is valid UTF-8 (a leading BOM dropped), otherwise as
// Windows-1252. Lines end at CR LF, a bare CR or a bare LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tu {

class TextFile {
 public:
  // Reads the whole file at `hostPath`; throws tu::Error kFileNotFound when
  // it cannot be opened. `name` is how messages name the file.
  static TextFile Open(const std::string& hostPath, std::string name);
  // A file with the given bytes, for tests and fuzzing.
  static TextFile FromBytes(std::string bytes, std::string name);

  bool atEnd() const { return next_ >= text_.size(); }
  // The next line without its line end. Calling it at the end is a caller
  // error and returns the empty text.
  std::string readLine();
  // Starts reading at the first line again.
  void rewind();

  const std::string& name() const { return name_; }
  // 1-based number of the line last read; 0 before the first.
  int64_t lineNumber() const { return lineNumber_; }
  // Bytes of decoded text consumed and in all, for progress displays.
  int64_t position() const { return static_cast<int64_t>(next_); }
  int64_t size() const { return static_cast<int64_t>(text_.size()); }
  // The file as it lies on disk: its size in bytes and its SHA-256, as 64
  // hex digits.
  int64_t byteSize() const { return byteSize_; }
  const std::string& checksum() const { return checksum_; }

 private:
  TextFile(std::string text, std::string name, int64_t byteSize, std::string checksum)
      : text_(std::move(text)), name_(std::move(name)), byteSize_(byteSize), checksum_(std::move(checksum)) {}

  std::string text_;  // decoded UTF-8
  std::string name_;
  int64_t byteSize_;
  std::string checksum_;
  size_t next_ = 0;
  int64_t lineNumber_ = 0;
};

// Appends `bytes` to the file at `hostPath` in one write, creating the file
// when it is missing. Returns the empty text, or what went wrong.
std::string AppendToFile(const std::string& hostPath, std::string_view bytes);

}  // namespace tu
