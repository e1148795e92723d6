// Helpers of the Globals module: the computer's name and the directory part
// of a path.
#pragma once

#include <string>
#include <string_view>

namespace tu {

// COMPUTERNAME, trimmed and upper case, read afresh on every call; "DEMO"
// when it is unset or blank.
std::string computername();

// The name of the user running the program (USER, else LOGNAME, else
// USERNAME); "unbekannt" when none is set.
std::string username();

// `path` up to and including its last backslash; empty when it has none.
std::string pathnameof(std::string_view path);

}  // namespace tu
