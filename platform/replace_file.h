// Writing a file that replaces another as a whole.
#pragma once

#include <string>

namespace tu {

// Writes `bytes` to a new temporary file in the folder of `hostPath`, makes
// it durable and renames it to `hostPath`. A file there is replaced at once
// or not at all; a symbolic link there is replaced itself, never the file
// it points to, and a dangling one creates nothing where it points. On
// failure the old file stays as it was, the temporary file is removed, and
// the result is what went wrong; empty on success. The new file gets the
// mode a newly created file gets (0666 less the umask).
std::string ReplaceFile(const std::string& hostPath, const std::string& bytes);

// True when `hostPath` itself (a symbolic link there not followed) is the
// same file as `other` (followed): the same device and inode, so also a
// hard link of it.
bool IsSameFile(const std::string& hostPath, const std::string& other);

}  // namespace tu
