#include "platform/process_io.h"

namespace tu {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

void UseConsoleStreams() {}

}  // namespace tu
