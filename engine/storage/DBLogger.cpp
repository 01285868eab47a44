/*
 * Implements the shared logger: Log and AddLine append under the mutex after trimming the oldest
 * line, and counters live as decimal text in a "name=value" list that is parsed again on every
 * increment or read. Log, AddLine and IncCounter swallow any exception.
 */
#include "engine/storage/DBLogger.h"

#include <charconv>

#include "platform/DateTime.h"
#include "platform/Format.h"

namespace {

long long CounterValue(const TStringList& counters, const std::string& name) {
  std::string text = counters.Values(name);
  long long value = 0;
  const char* end = text.data() + text.size();
  auto res = std::from_chars(text.data(), end, value);
  // A value counts only when all of its text parses: "12" gives 12, while "12x", an empty text or
  // an absent name gives 0.
  return res.ec == std::errc() && res.ptr == end ? value : 0;
}

}  // namespace

void TDBLogger::Log(const std::string& name, const std::string& message) noexcept {
  try {
    // The line is formatted before the lock is taken, so formatting does not hold up other
    // threads.
    std::string line = Format("%10s; %30s : %s", {DateTimeToStr(Now()), name, message});
    std::lock_guard<std::mutex> guard(FLock);
    // With MaxLines 500, a list of 501 lines drops one and gains one, so it stays at 501.
    if (MaxLines > 0 && Lines.Count() > MaxLines) Lines.Delete(0);
    Lines.Add(std::move(line));
  } catch (...) {
  }
}

void TDBLogger::AddLine(const std::string& line) noexcept {
  try {
    std::lock_guard<std::mutex> guard(FLock);
    if (MaxLines > 0 && Lines.Count() > MaxLines) Lines.Delete(0);
    Lines.Add(line);
  } catch (...) {
  }
}

void TDBLogger::IncCounter(const std::string& name, int delta) noexcept {
  try {
    std::lock_guard<std::mutex> guard(FLock);
    Counters.SetValue(name, std::to_string(CounterValue(Counters, name) + delta));
  } catch (...) {
  }
}

void TDBLogger::SaveToFile(const std::string& fileName) {
  if (fileName.empty()) return;
  std::lock_guard<std::mutex> guard(FLock);
  Lines.SaveToFile(fileName);
}

std::vector<std::string> TDBLogger::LinesSnapshot() {
  std::lock_guard<std::mutex> guard(FLock);
  return Lines.Items();
}

long long TDBLogger::Counter(const std::string& name) {
  std::lock_guard<std::mutex> guard(FLock);
  return CounterValue(Counters, name);
}

TDBLogger& EngineLogger() {
  // A function-local static, built once even when several threads call this at the same time.
  static TDBLogger logger;
  return logger;
}
