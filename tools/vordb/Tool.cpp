/*
 * Implements the helpers shared by the commands: opening a database or a table through the engine,
 * with every failure turned into an EToolError of status ExitCannotStart. It also converts text
 * between UTF-8 and Windows-1250, renders any exception as one UTF-8 line, and shows a throttled
 * progress line on standard error. The opening functions pass names through ToEngineText and
 * messages through ErrorText.
 */
#include "tools/vordb/Tool.h"

#include <filesystem>

#include "engine/storage/VorErrors.h"
#include "platform/CodePage.h"
#include "platform/StringList.h"
#include "platform/SystemInfo.h"

namespace vordb_tool {

std::unique_ptr<TVorDataBase> OpenDatabase(const std::string& path, const TToolOptions& options,
                                           bool readOnly) {
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing; such an error simply counts as
  // no file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw EToolError(ExitCannotStart, path + ": no such database file");
  }
  auto db = std::make_unique<TVorDataBase>();
  try {
    db->SetDataBaseName(ToEngineText(path, "the file name"));
    db->SetReadOnly(readOnly);
    db->SetLockRetryMaximum(3);
    db->SetLockRetryInterval(100);
    db->SetMasterKey(options.Key);
    // The tool never shows a logon dialog: what the command line gave is all there is.
    const std::string user = options.User, password = options.Password, key = options.Key;
    // Captures copies of the option strings, so the callback does not depend on options outliving
    // the connection.
    db->BeforeLogin = [user, password, key](TVorDataBase&, std::string& userName, std::string& pass,
                                            std::string& masterKey) {
      userName = user;
      pass = password;
      masterKey = key;
    };
    db->Open();
  } catch (const EToolError&) {
    throw;
  } catch (const std::exception& e) {
    throw EToolError(ExitCannotStart, path + ": " + ErrorText(e));
  }
  return db;
}

std::unique_ptr<TVorTable> OpenTable(TVorDataBase& db, const std::string& utf8Name, bool readOnly) {
  const std::string name = ToEngineText(utf8Name, "the table name");
  // A name starting with InternalTablePrefix is refused exactly as an unknown table is.
  if (name.empty() || name[0] == vordb::InternalTablePrefix || !db.TableExists(name, false)) {
    throw EToolError(ExitCannotStart, "no table " + utf8Name);
  }
  auto table = std::make_unique<TVorTable>();
  table->SetDataBase(&db);
  table->SetTableName(name);
  table->SetReadOnly(readOnly);
  try {
    table->Open();
  } catch (const std::exception& e) {
    throw EToolError(ExitCannotStart, utf8Name + ": " + ErrorText(e));
  }
  return table;
}

std::string ToEngineText(const std::string& utf8, const std::string& what) {
  std::string out;
  size_t bad = 0;
  if (!platform::TryUtf8ToCp1250(utf8, out, bad)) {
    // bad is zero-based; the message counts bytes from 1.
    throw EToolError(ExitCannotStart, what + " holds a character that Windows-1250 lacks (byte " +
                                          std::to_string(bad + 1) + ")");
  }
  return out;
}

std::string ToUtf8(const std::string& cp1250) {
  return platform::Cp1250ToUtf8(cp1250);
}

std::string ErrorText(const std::exception& e) {
  // Tool errors already hold UTF-8 text and pass through unchanged. Other messages are converted
  // and engine errors gain their code; then CR is dropped and LF becomes a blank, so 'a\r\nb'
  // gives 'a b'.
  if (dynamic_cast<const EToolError*>(&e) != nullptr) return e.what();
  // Engine and framework messages are Windows-1250, some of several lines: one line here.
  std::string text = ToUtf8(e.what());
  if (const auto* engine = dynamic_cast<const EVorDatabaseError*>(&e)) {
    text += " (error " + std::to_string(engine->ErrorCode) + ")";
  }
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  return line;
}

TProgress::TProgress(TToolOutput& output, std::string what)
    : FOutput(output),
      FWhat(std::move(what)),
      FTerminal(output.Err == stderr && platform::StandardErrorIsTerminal()),
      FStart(platform::TickCount()) {}

TProgress::~TProgress() {
  // Erases the progress line so that later output starts on a clean line.
  if (FShown) std::fputs("\r\033[K", FOutput.Err);
}

void TProgress::Report(long long done, long long total) {
  if (!FTerminal) return;
  const uint32_t now = platform::TickCount();
  // Silent for the first 1000 ticks, then at most one update per 200; unsigned subtraction keeps
  // both tests right when the tick count wraps.
  if (now - FStart < 1000 || (FShown && now - FLast < 200)) return;
  FLast = now;
  FShown = true;
  if (total > 0) {
    // 50 of 200 shows 25%.
    std::fprintf(FOutput.Err, "\r%s: %lld of %lld (%lld%%)\033[K", FWhat.c_str(), done, total,
                 done * 100 / total);
  } else {
    std::fprintf(FOutput.Err, "\r%s: %lld\033[K", FWhat.c_str(), done);
  }
  std::fflush(FOutput.Err);
}

}  // namespace vordb_tool
