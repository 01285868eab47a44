// The commands of the vordb tool. Each takes its positional arguments (after the command
// word) and the options, writes its results to output.Out and its complaints to output.Err,
// and returns the exit status (Tool.h); failures that stop a command are EToolError.
#pragma once

#include <string>
#include <vector>

#include "tools/vordb/Tool.h"

namespace vordb_tool {

using TArgs = std::vector<std::string>;

int CreateCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int InfoCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int TablesCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int SchemaCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int CreateTableCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int ImportCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int ExportCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int DumpCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);
int CheckCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output);

// The whole program: argv without the program name.
int RunTool(const std::vector<std::string>& argv, TToolOutput& output);

}  // namespace vordb_tool
