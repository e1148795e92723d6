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

// Keeps `value` as the text of `key` in `[section]`, in the form
// ReadSetting reads (and QSettings): the rest of the file stays as it is,
// the file and its folder are created where missing. The file is written as
// a whole by Env::writeFile, under its rule for written files. Returns the
// empty text, or what went wrong.
std::string KeepSetting(const std::string& section, const std::string& key, const std::string& value);

// The folder kept for drive `letter` ("W" in "[Laufwerke]"), as long as it
// is a directory; empty otherwise, with `problem` as ReadSetting gives it.
std::string KeptDriveRoot(char letter, std::string* problem = nullptr);
// Keeps `folder` for drive `letter`, by KeepSetting.
std::string KeepDriveRoot(char letter, const std::string& folder);

}  // namespace tu
