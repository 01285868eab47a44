/*
 * Parses the command line and runs one vordb command. RunTool looks up the command word in a fixed
 * table of specs and sorts the remaining words into positional arguments and options. It checks
 * the options against the spec and the argument count against the spec's bounds, and only then
 * calls the command's function. Every EToolError, whether from parsing or from a command, is
 * printed to output.Err and returns its own exit status; any other std::exception is printed and
 * gives ExitFailed.
 */
#include <set>

#include "platform/CodePage.h"
#include "tools/vordb/Commands.h"

namespace vordb_tool {

namespace {

// The usage text is printed for help and appended to every usage error.
const char* const Usage =
    "usage: vordb COMMAND ARGUMENTS [OPTIONS]\n"
    "  create FILE [--level 0|1|2] [--key KEY] [--force]\n"
    "  info FILE\n"
    "  tables FILE\n"
    "  schema FILE TABLE\n"
    "  create-table FILE 'Name(Field type[(size)] [required], ...; index Name(Fields) "
    "[unique|desc|nocase|primary])'\n"
    "  import FILE TABLE data.csv\n"
    "  export FILE TABLE [out.csv]\n"
    "  dump FILE TABLE [--index NAME] [--filter TEXT] [--range LOW HIGH] [--count]\n"
    "  check FILE\n"
    "Every command that opens a database takes --key KEY, --user NAME and --password TEXT.\n"
    "Exit status: 0 done, 1 failed (or check found problems), 2 could not start.\n";

using TCommandFn = int (*)(const TArgs&, const TToolOptions&, TToolOutput&);

// MinArgs and MaxArgs are inclusive bounds on the number of positional arguments.
struct TCommandSpec {
  const char* Name;
  TCommandFn Run;
  size_t MinArgs, MaxArgs;
  std::set<std::string> Options;  // beyond the logon options
};

const std::vector<TCommandSpec>& Commands() {
  static const std::vector<TCommandSpec> commands = {
      {"create", CreateCommand, 1, 1, {"--level", "--force"}},
      {"info", InfoCommand, 1, 1, {}},
      {"tables", TablesCommand, 1, 1, {}},
      {"schema", SchemaCommand, 2, 2, {}},
      {"create-table", CreateTableCommand, 2, 2, {}},
      {"import", ImportCommand, 3, 3, {}},
      {"export", ExportCommand, 2, 3, {}},
      {"dump", DumpCommand, 2, 2, {"--index", "--filter", "--range", "--count"}},
      {"check", CheckCommand, 1, 1, {}},
  };
  return commands;
}

// Usage errors always exit with ExitCannotStart, with the usage text after the message.
[[noreturn]] void UsageError(const std::string& message) {
  throw EToolError(ExitCannotStart, message + "\n" + Usage);
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, TToolOutput& output) {
  try {
    if (argv.empty()) UsageError("no command");
    // Help is recognized only as the first word.
    if (argv[0] == "--help" || argv[0] == "-h" || argv[0] == "help") {
      std::fputs(Usage, output.Out);
      return ExitOk;
    }
    const TCommandSpec* spec = nullptr;
    // The names in the table differ, so at most one spec matches.
    for (const TCommandSpec& c : Commands()) {
      if (argv[0] == c.Name) spec = &c;
    }
    if (spec == nullptr) UsageError("unknown command " + argv[0]);

    TToolOptions options;
    TArgs args;
    std::set<std::string> given;
    bool optionsEnd = false;
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& a = argv[i];
      // A word is positional when it does not start with "--", when it is a single "-" (as export
      // uses for output.Out), or when it comes after "--". Options may come before, between or
      // after the positional arguments.
      if (optionsEnd || a.size() < 2 || a.compare(0, 2, "--") != 0) {
        args.push_back(a);
        continue;
      }
      if (a == "--") {
        optionsEnd = true;
        continue;
      }
      // The logon options are accepted for every command.
      const bool logon = a == "--key" || a == "--user" || a == "--password";
      if (!logon && !spec->Options.count(a))
        UsageError(std::string(spec->Name) + ": unknown option " + a);
      // Each option may be given at most once, and this is checked before its value is read.
      if (!given.insert(a).second) UsageError(a + " given twice");
      // The next word is taken as the value even when it starts with "--".
      auto value = [&]() -> std::string {
        if (i + 1 >= argv.size()) UsageError(a + " needs a value");
        return argv[++i];
      };
      if (a == "--key") {
        options.Key = value();
      } else if (a == "--user") {
        options.User = value();
      } else if (a == "--password") {
        options.Password = value();
      } else if (a == "--level") {
        const std::string level = value();
        if (level != "0" && level != "1" && level != "2") UsageError("--level is 0, 1 or 2");
        // The level has already been checked to be one digit, so the character converts directly
        // to 0, 1 or 2.
        options.Level = level[0] - '0';
      } else if (a == "--force") {
        options.Force = true;
      } else if (a == "--index") {
        options.Index = value();
      } else if (a == "--filter") {
        options.Filter = value();
        options.HasFilter = true;
      } else if (a == "--range") {
        // --range consumes two words, the low bound and then the high bound.
        options.RangeLow = value();
        options.RangeHigh = value();
        options.HasRange = true;
      } else if (a == "--count") {
        options.Count = true;
      }
    }
    // The argument count is checked only after all options and their values have been removed.
    if (args.size() < spec->MinArgs || args.size() > spec->MaxArgs) {
      UsageError(std::string(spec->Name) + ": wrong number of arguments");
    }
    return spec->Run(args, options, output);
  } catch (const EToolError& e) {
    std::fprintf(output.Err, "vordb: %s\n", e.what());
    return e.ExitStatus;
  } catch (const std::exception& e) {
    std::fprintf(output.Err, "vordb: %s\n", ErrorText(e).c_str());
    return ExitFailed;
  }
}

}  // namespace vordb_tool
