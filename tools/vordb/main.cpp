// vordb: the command-line companion of the database engine: creates database files and
// tables, shows what a file holds, checks its consistency, and moves records in and out as
// CSV. Run "vordb --help" for the commands.
#include <string>
#include <vector>

#include "tools/vordb/Commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vordb_tool::TToolOutput output;
  const int status = vordb_tool::RunTool(args, output);
  std::fflush(stdout);
  return status;
}
