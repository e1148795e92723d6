// What lies at a database path, told from the file's first bytes. Every look
// at them goes through here and the operating-system seam, so that a path
// with an umlaut is read on Windows too (a narrow path would be taken in the
// ANSI code page there).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tu::db {

// The first bytes of the file at `hostPath`, at most `count` (fewer when the
// file is shorter); empty when it cannot be read.
std::string FileStart(const std::string& hostPath, size_t count);

// "SQLite format 3" and its NUL at the start.
bool StartsAsSqlite(std::string_view start);
// The Jet or ACE header: "Standard Jet DB" or "Standard ACE DB" at byte 4.
bool StartsAsAccess(std::string_view start);

// The same for the file at `hostPath`.
bool IsSqliteFile(const std::string& hostPath);
bool IsAccessFile(const std::string& hostPath);

}  // namespace tu::db
