// The process's arguments and standard streams as the program needs them:
// arguments as UTF-8 text; the bytes of the console protocol (UTF-8, lines
// ending in LF) reach a pipe or a file exactly as written, and a console
// shows the characters they encode. Written with the operating-system layer
// (env_posix.cpp, env_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace tu {

// The arguments after the program's name, as UTF-8. On Windows they come
// from the wide command line: `argv` holds them in the ANSI code page, where
// a name with characters outside it is lost.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// On POSIX nothing changes: the streams pass bytes through already. On
// Windows stdout and stderr are switched to binary (no LF to CR LF), and
// where one is a console it is written through WriteConsoleW, which shows
// every character whatever the console's code page.
void UseConsoleStreams();

}  // namespace tu
