#include "os/text_file.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/sha256.h"
#include "base/text.h"
#include "base/utf8.h"
#include "os/env.h"

namespace tu {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;
// The bytes read at a time.
constexpr size_t kPiece = 1 << 16;

// UTF-16 code units, two bytes each in the given order, appended to `out` as
// UTF-8. A surrogate without its partner, and a last byte without a partner,
// become U+FFFD, so that what is left of a damaged file still shows where.
// Unless `final`, a last unit that may still get its partner, and a last
// lone byte, are left for the next piece. Returns the bytes decoded.
size_t AppendUtf16(std::string_view bytes, bool bigEndian, bool final, std::string& out) {
  const auto unit = [&](size_t k) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[k]), second = static_cast<unsigned char>(bytes[k + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  size_t i = 0;
  while (bytes.size() - i >= 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && bytes.size() - i < 4 && !final) break;
    i += 2;
    if (cp >= 0xD800 && cp <= 0xDBFF && bytes.size() - i >= 2 && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  if (final && i < bytes.size()) {
    AppendUtf8(out, kReplacement);
    i = bytes.size();
  }
  return i;
}

// Where the last UTF-8 sequence of `bytes` starts when the bytes end before
// it is complete; bytes.size() when they end between sequences.
size_t IncompleteTail(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return length > back ? n - back : n;
    }
  }
  return n;
}

}  // namespace

class TextFile::Source {
 public:
  virtual ~Source() = default;
  // Up to `n` bytes from `offset` into `buffer`; 0 at the end. Throws
  // kFileNotFound when the bytes cannot be read.
  virtual size_t read(int64_t offset, char* buffer, size_t n) = 0;
};

namespace {

class MemorySource : public TextFile::Source {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}

  size_t read(int64_t offset, char* buffer, size_t n) override {
    const auto from = static_cast<size_t>(offset);
    if (from >= bytes_.size()) return 0;
    const size_t count = std::min(n, bytes_.size() - from);
    bytes_.copy(buffer, count, from);
    return count;
  }

 private:
  std::string bytes_;
};

}  // namespace

// The first pass: UTF-16 when the file starts with its byte-order mark (as
// editors on Windows save "Unicode" text), else UTF-8 when all of it is
// UTF-8, else Windows-1252 (no UTF-8 text starts with either mark); and the
// size of the decoded text in each case.
TextFile::TextFile(std::unique_ptr<Source> source, std::string name, int64_t byteSize, std::string checksum)
    : source_(std::move(source)), name_(std::move(name)), byteSize_(byteSize), checksum_(std::move(checksum)) {
  std::string piece(kPiece, '\0');
  size_t got = source_->read(0, piece.data(), piece.size());
  const std::string_view head(piece.data(), got);
  const bool littleEndian = head.starts_with(kUtf16LeBom), bigEndian = head.starts_with(kUtf16BeBom);
  int64_t offset = 0;
  if (littleEndian || bigEndian) {
    encoding_ = littleEndian ? Encoding::utf16le : Encoding::utf16be;
    start_ = 2;
    std::string pending, decoded;
    offset = start_;
    do {
      got = source_->read(offset, piece.data(), piece.size());
      offset += static_cast<int64_t>(got);
      pending.append(piece.data(), got);
      decoded.clear();
      pending.erase(0, AppendUtf16(pending, bigEndian, got == 0, decoded));
      size_ += static_cast<int64_t>(decoded.size());
    } while (got > 0);
  } else {
    // As UTF-8 and as Windows-1252 at once, until a byte shows which.
    bool valid = true;
    int64_t cp1252Size = 0;
    std::string tail;
    const bool bom = head.starts_with(kUtf8Bom);
    while (got > 0) {
      const std::string_view bytes(piece.data(), got);
      cp1252Size += static_cast<int64_t>(Cp1252ToUtf8(bytes).size());
      if (valid) {
        tail.append(bytes);
        const size_t cut = IncompleteTail(tail);
        valid = IsValidUtf8(std::string_view(tail).substr(0, cut));
        tail.erase(0, cut);
      }
      offset += static_cast<int64_t>(got);
      got = source_->read(offset, piece.data(), piece.size());
    }
    valid = valid && IsValidUtf8(tail);
    encoding_ = valid ? Encoding::utf8 : Encoding::cp1252;
    start_ = valid && bom ? static_cast<int64_t>(kUtf8Bom.size()) : 0;
    size_ = valid ? offset - start_ : cp1252Size;
  }
  rewind();
}

TextFile::TextFile(TextFile&&) noexcept = default;
TextFile& TextFile::operator=(TextFile&&) noexcept = default;
TextFile::~TextFile() = default;

TextFile TextFile::Open(const std::string& hostPath, std::string name) {
  // The raw bytes held once (the file's size and no more): the checksum and
  // both passes describe this copy, even when the file changes meanwhile.
  std::string bytes;
  if (!Env::Default().readFile(hostPath, bytes)) throw Error(kFileNotFound).withContext(name);
  return FromBytes(std::move(bytes), std::move(name));
}

TextFile TextFile::FromBytes(std::string bytes, std::string name) {
  const auto byteSize = static_cast<int64_t>(bytes.size());
  std::string checksum = Sha256Hex(bytes);
  return TextFile(std::make_unique<MemorySource>(std::move(bytes)), std::move(name), byteSize, std::move(checksum));
}

void TextFile::refill() {
  consumed_ += static_cast<int64_t>(next_);
  text_.erase(0, next_);
  next_ = 0;
  const size_t kept = carry_.size();
  carry_.resize(kept + kPiece);
  const size_t got = source_->read(offset_, carry_.data() + kept, kPiece);
  carry_.resize(kept + got);
  offset_ += static_cast<int64_t>(got);
  exhausted_ = got == 0;
  switch (encoding_) {
    case Encoding::utf8:
      text_ += carry_;
      carry_.clear();
      break;
    case Encoding::cp1252:
      text_ += Cp1252ToUtf8(carry_);
      carry_.clear();
      break;
    case Encoding::utf16le:
    case Encoding::utf16be:
      carry_.erase(0, AppendUtf16(carry_, encoding_ == Encoding::utf16be, exhausted_, text_));
      break;
  }
}

void TextFile::fillIfDrained() {
  while (next_ >= text_.size() && !exhausted_) refill();
}

std::string TextFile::readLine() {
  if (atEnd()) return {};
  size_t searched = 0;  // bytes from next_ on that hold no line end
  std::string line;
  for (;;) {
    const size_t end = text_.find_first_of("\r\n", next_ + searched);
    if (end == std::string::npos && !exhausted_) {
      searched = text_.size() - next_;
      refill();
      continue;
    }
    if (end == std::string::npos) {
      line = text_.substr(next_);
      next_ = text_.size();
      break;
    }
    if (text_[end] == '\r' && end + 1 == text_.size() && !exhausted_) {
      // Whether an LF follows is in the next piece.
      searched = end - next_;
      refill();
      continue;
    }
    line = text_.substr(next_, end - next_);
    next_ = end + 1;
    if (text_[end] == '\r' && next_ < text_.size() && text_[next_] == '\n') ++next_;
    break;
  }
  ++lineNumber_;
  fillIfDrained();
  return line;
}

void TextFile::rewind() {
  offset_ = start_;
  carry_.clear();
  text_.clear();
  next_ = 0;
  consumed_ = 0;
  exhausted_ = false;
  lineNumber_ = 0;
  fillIfDrained();
}

std::string AppendToFile(const std::string& hostPath, std::string_view bytes) {
  std::string problem;
  std::unique_ptr<AppendableFile> file = Env::Default().openAppendable(hostPath, problem);
  if (!file) return problem.empty() ? "die Datei lässt sich nicht öffnen" : problem;
  if (!file->append(bytes)) return "die Datei lässt sich nicht vollständig schreiben";
  return "";
}

}  // namespace tu
