// The program's settings, as the window keeps them (QSettings, in the INI
// form of Env::settingsFile()), read without Qt so that every front end
// uses them.
#pragma once

#include <string>

namespace tu {

// The text of `key` in `[section]`, as QSettings writes a text: quotes
// around it removed, the escapes \\ \" \t \n \r read. Empty when the file,
// the section or the key is missing, or the value has a form this does not
// read (an escape of another kind, a value of another type).
std::string ReadSetting(const std::string& section, const std::string& key);

// The folder kept for drive `letter` ("W" in "[Laufwerke]"), as long as it
// is a directory; empty otherwise.
std::string KeptDriveRoot(char letter);

}  // namespace tu
