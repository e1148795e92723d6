// The program as it is, but storing files without what it keeps for the way
// back (--undo): bench/run-undo-benchmark.sh times it against the program
// to show what the keeping costs. Never installed.
#include "import/keeping.h"

namespace {
const bool kUnkept = (tu::KeepForTheWayBack(false), true);
}  // namespace

#include "app/main.cpp"
