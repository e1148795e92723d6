// The Access file of the tests' Jet driver (jet_driver.cpp): a page with
// the Jet header of an Access 2000 file, as the program recognises one,
// and the path of the SQLite file that holds its tables, outside the
// practice's folder, so that the driver's journal never lands there.
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tu::test::jet {

inline constexpr const char* kDataMark = "tarifupdate-test-data=";

inline std::string StubBytes(const std::string& dataPath) {
  std::string bytes(4096, '\0');
  bytes.replace(0, 4, std::string("\0\1\0\0", 4));
  bytes.replace(4, 15, "Standard Jet DB");
  bytes[0x14] = 1;  // Access 2000
  const std::string mark = kDataMark + dataPath + "\n";
  bytes.replace(0x100, mark.size(), mark);
  return bytes;
}

// The SQLite file behind the stub at `path`; nullopt for any other file.
inline std::optional<std::string> DataOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(4096, '\0');
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  if (bytes.compare(4, 15, "Standard Jet DB") != 0 || bytes.compare(0x100, 22, kDataMark) != 0) return std::nullopt;
  const size_t end = bytes.find('\n', 0x100);
  if (end == std::string::npos) return std::nullopt;
  return bytes.substr(0x100 + 22, end - 0x100 - 22);
}

}  // namespace tu::test::jet
