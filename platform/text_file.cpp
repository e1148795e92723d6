#include "platform/text_file.h"

#include <utility>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace tu {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// UTF-16 code units, two bytes each in the given order, into UTF-8. A
// surrogate without its partner, and a last byte without a partner, become
// U+FFFD, so that what is left of a damaged file still shows where.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](size_t k) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[k]), second = static_cast<unsigned char>(bytes[k + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (bytes.size() - i >= 2) {
    char32_t cp = unit(i);
    i += 2;
    if (cp >= 0xD800 && cp <= 0xDBFF && bytes.size() - i >= 2 && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

// UTF-16 when the file starts with its byte-order mark (as editors on
// Windows save "Unicode" text), else UTF-8 when all of it is UTF-8, else
// Windows-1252. No UTF-8 text starts with either mark.
std::string Decode(std::string bytes) {
  if (bytes.starts_with(kUtf16LeBom)) return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
  if (bytes.starts_with(kUtf16BeBom)) return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
  if (!IsValidUtf8(bytes)) return Cp1252ToUtf8(bytes);
  if (bytes.starts_with(kUtf8Bom)) bytes.erase(0, kUtf8Bom.size());
  return bytes;
}

}  // namespace

TextFile TextFile::Open(const std::string& hostPath, std::string name) {
  std::string bytes;
  if (!Env::Default().readFile(hostPath, bytes)) throw Error(kFileNotFound).withContext(name);
  return FromBytes(std::move(bytes), std::move(name));
}

TextFile TextFile::FromBytes(std::string bytes, std::string name) {
  const auto byteSize = static_cast<int64_t>(bytes.size());
  std::string checksum = Sha256Hex(bytes);
  return TextFile(Decode(std::move(bytes)), std::move(name), byteSize, std::move(checksum));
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

std::string AppendToFile(const std::string& hostPath, std::string_view bytes) {
  std::unique_ptr<AppendableFile> file = Env::Default().openAppendable(hostPath);
  if (!file) return "die Datei lässt sich nicht öffnen";
  if (!file->append(bytes)) return "die Datei lässt sich nicht vollständig schreiben";
  return "";
}

}  // namespace tu
