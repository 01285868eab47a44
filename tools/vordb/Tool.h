// What every command of the vordb tool shares: its options, its failures and their exit
// statuses, the opening of a database through the connection, and the conversions between
// the engine's Windows-1250 text and the UTF-8 of the terminal and of external files.
//
// Exit statuses: 0 success; 1 the command ran and failed (a bad import line, problems found
// by check); 2 the command could not start (usage, a missing or locked file, a wrong key).
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"

namespace vordb_tool {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitCannotStart = 2;

// A failure with the exit status it gives; the message is UTF-8.
class EToolError : public std::runtime_error {
 public:
  EToolError(int exitStatus, const std::string& message)
      : std::runtime_error(message), ExitStatus(exitStatus) {}
  int ExitStatus;
};

struct TToolOptions {
  std::string Key;
  std::string User;
  std::string Password;
  int Level = 0;
  std::string Index;
  std::string Filter;
  bool HasFilter = false;
  bool HasRange = false;
  std::string RangeLow;
  std::string RangeHigh;
  bool Count = false;
  bool Force = false;
};

// The command's output streams (stdout and stderr in the program).
struct TToolOutput {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
};

// A connection to the file: read-only ones take no locks and change nothing. Any failure to
// connect (missing file, locked, wrong key, not a database) is an EToolError with status 2.
std::unique_ptr<TVorDataBase> OpenDatabase(const std::string& path, const TToolOptions& options,
                                           bool readOnly);
// A table of the connection, opened; an unknown table is an EToolError with status 2.
std::unique_ptr<TVorTable> OpenTable(TVorDataBase& db, const std::string& utf8Name, bool readOnly);

// UTF-8 from the outside to Windows-1250; a character without a Windows-1250 form is an
// EToolError (status 2) naming what the text is.
std::string ToEngineText(const std::string& utf8, const std::string& what);
std::string ToUtf8(const std::string& cp1250);

// The text of an exception for the user, in UTF-8.
std::string ErrorText(const std::exception& e);

// Progress on standard error when it is a terminal and the work has run for a second.
class TProgress {
 public:
  TProgress(TToolOutput& output, std::string what);
  ~TProgress();
  void Report(long long done, long long total);

 private:
  TToolOutput& FOutput;
  std::string FWhat;
  bool FTerminal;
  uint32_t FStart;
  uint32_t FLast = 0;
  bool FShown = false;
};

}  // namespace vordb_tool
