// A tariff file opened for reading as text: decoded as UTF-16 little- or
// big-endian when it starts with that byte-order mark (FF FE or FE FF; an
// unpaired surrogate or a last lone byte reads as U+FFFD), else as UTF-8
// when the whole file is valid UTF-8 (a leading BOM dropped), otherwise as
// Windows-1252. Lines end at CR LF, a bare CR or a bare LF.
//
// The file is read as its lines are asked for, a piece at a time: what is
// held in memory is one piece and the line being read, whatever the file's
// size. Opening reads the file once to its end to learn its encoding and
// decoded size; rewinding reads it again from its first byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tu {

class TextFile {
 public:
  // Reads the bytes of the file at `hostPath` once and keeps them, so that
  // every pass (the question's and the import's) reads the same copy; the
  // text is decoded from them a piece at a time. Throws tu::Error
  // kFileNotFound when it cannot be opened or read. `name` is how messages
  // name the file.
  static TextFile Open(const std::string& hostPath, std::string name);
  // A file with the given bytes, for tests and fuzzing.
  static TextFile FromBytes(std::string bytes, std::string name);

  TextFile(TextFile&&) noexcept;
  TextFile& operator=(TextFile&&) noexcept;
  ~TextFile();

  bool atEnd() const { return next_ >= text_.size() && exhausted_; }
  // The next line without its line end. Calling it at the end is a caller
  // error and returns the empty text.
  std::string readLine();
  // Starts reading at the first line again.
  void rewind();

  const std::string& name() const { return name_; }
  // 1-based number of the line last read; 0 before the first.
  int64_t lineNumber() const { return lineNumber_; }
  // Bytes of decoded text consumed and in all, for progress displays.
  int64_t position() const { return consumed_ + static_cast<int64_t>(next_); }
  int64_t size() const { return size_; }
  // The file as it lies on disk: its size in bytes and its SHA-256, as 64
  // hex digits.
  int64_t byteSize() const { return byteSize_; }
  const std::string& checksum() const { return checksum_; }

  // Where the bytes come from: the file, or memory.
  class Source;
  enum class Encoding { utf8, utf16le, utf16be, cp1252 };

 private:
  TextFile(std::unique_ptr<Source> source, std::string name, int64_t byteSize, std::string checksum);

  // Decodes the next piece of the bytes onto the text not yet consumed.
  void refill();
  void fillIfDrained();

  std::unique_ptr<Source> source_;
  std::string name_;
  Encoding encoding_ = Encoding::utf8;
  int64_t byteSize_ = 0;
  std::string checksum_;
  int64_t start_ = 0;     // bytes before the text: the byte-order mark
  int64_t size_ = 0;      // decoded text in all
  int64_t offset_ = 0;    // the next byte of the file to decode
  std::string carry_;     // bytes read but not yet decodable (UTF-16)
  std::string text_;      // decoded UTF-8, from the current line on
  size_t next_ = 0;       // the next line's start in text_
  int64_t consumed_ = 0;  // decoded text dropped before text_
  bool exhausted_ = false;
  int64_t lineNumber_ = 0;
};

// Appends `bytes` to the file at `hostPath` in one write, creating the file
// when it is missing, under the rule of Env::writeRefusal. Returns the empty
// text, or what went wrong.
std::string AppendToFile(const std::string& hostPath, std::string_view bytes);

}  // namespace tu
