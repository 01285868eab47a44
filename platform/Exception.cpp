/*
 * Raises assertion failures and sends exceptions that cannot travel further to one process-wide
 * handler, kept in a function-local static that SetExceptionHandler replaces and HandleException
 * reads.
 */
#include "platform/Exception.h"

#include <string>
#include <utility>

void AssertFailed(const char* text, const char* unit, int line) {
  throw EAssertionFailed(std::string(text ? text : "") + " (" + (unit ? unit : "") + ", line " +
                         std::to_string(line) + ")");
}

namespace {

TExceptionHandler& InstalledHandler() {
  static TExceptionHandler handler;
  return handler;
}

}  // namespace

void SetExceptionHandler(TExceptionHandler handler) {
  InstalledHandler() = std::move(handler);
}

void HandleException() {
  std::exception_ptr current = std::current_exception();
  const TExceptionHandler& handler = InstalledHandler();
  if (!current) return;
  // Outside a catch block nothing happens; a handled exception that is not a std::exception
  // reaches the handler as "Unknown exception".
  if (!handler) std::rethrow_exception(current);
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    handler(e);
  } catch (...) {
    handler(Exception("Unknown exception"));
  }
}
