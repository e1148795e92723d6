// tarif_pg: practice databases on a server for the demo and the benchmark.
//
//   tarif_pg copy SQLITE.mdb CONNINFO [--as-written]
//       copies the SQLite practice database into the empty server database
//       (names as the server keeps unquoted ones, or as written)
//   tarif_pg rows --sqlite SQLITE.mdb | --server CONNINFO
//       prints every table's rows in the form both engines give alike, for
//       comparing the results of an import on the two engines
//
// Exit status 0, or 1 with the reason on stderr.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/practice_copy.h"

namespace {

int Usage() {
  std::cerr << "usage: tarif_pg copy SQLITE CONNINFO [--as-written]\n"
               "       tarif_pg rows --sqlite SQLITE | --server CONNINFO\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 3 && args[0] == "copy") {
      if (args.size() > 4 || (args.size() == 4 && args[3] != "--as-written")) return Usage();
      tu::tools::CopyToServer(args[1], args[2],
                              args.size() == 4 ? tu::tools::Names::asWritten : tu::tools::Names::folded);
      return 0;
    }
    if (args.size() == 3 && args[0] == "rows" && (args[1] == "--sqlite" || args[1] == "--server")) {
      const std::vector<std::string> rows =
          args[1] == "--sqlite" ? tu::tools::SqliteRows(args[2]) : tu::tools::ServerRows(args[2]);
      for (const std::string& row : rows) std::cout << row << '\n';
      return std::cout.flush() ? 0 : 1;
    }
    return Usage();
  } catch (const std::exception& error) {
    std::cerr << "tarif_pg: " << error.what() << '\n';
    return 1;
  }
}
