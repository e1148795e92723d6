// The program's settings, as the window keeps them (QSettings, in the INI
// form of Env::settingsFile()), read without Qt so that every front end
// uses them.
#pragma once

#include <string>

namespace tu {

// The text of `key` in `[section]`, as QSettings writes a text: quotes
// around it removed, the escapes \\ \" \t \n \r read. A byte-order mark
// at the start is ignored, and lines end at LF, CR LF or a bare CR. Empty
// when the file, the section or the key is missing, or the value has a form
// this does not read (an escape of another kind, a value of another type);
// a line of the key with a NUL in it is invalid, and `problem` (where
// given) then says so, naming the file.
std::string ReadSetting(const std::string& section, const std::string& key, std::string* problem = nullptr);

// The folder kept for drive `letter` ("W" in "[Laufwerke]"), as long as it
// is a directory; empty otherwise, with `problem` as ReadSetting gives it.
std::string KeptDriveRoot(char letter, std::string* problem = nullptr);

}  // namespace tu
