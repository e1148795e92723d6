// Connection files: what lies at a database path when the practice database
// is on a server. Each server engine reads the same first line and decides
// by its own rule whether the line is its connection string.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tu::db {

// A connection string is one line; a file with a longer line before or at
// its connection string is no connection file.
inline constexpr size_t kLongestConnectionLine = 64 * 1024;

// The first line of the file at `hostPath` that is neither empty nor a "#"
// comment, blanks around it removed (TrimLine). A UTF-8 byte-order mark at
// the start of the file, as older editors on Windows write one, is no part
// of the line. Nullopt when there is no such line or the file cannot be
// read, when it does not begin within the first MiB of the file, and when
// a line up to it holds a NUL byte (binary content) or is longer than
// kLongestConnectionLine bytes, its line end (LF, CR LF or a bare CR)
// aside.
std::optional<std::string> FirstConnectionLine(const std::string& hostPath);

// `text` without the spaces, tabs and carriage returns around it.
std::string_view TrimLine(std::string_view text);

}  // namespace tu::db
