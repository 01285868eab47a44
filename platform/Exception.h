// The class library's exception family: every exception carries a message text.
// Engine and application code raise these (or subclasses) and never abort().
#pragma once

#include <exception>
#include <functional>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 protected:
  std::string FMessage;
};

// Base of the engine's database errors.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// An input/output failure of a text file (log book, captions); ErrorCode is the errno value.
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

// A failed operating-system call; ErrorCode is the errno value.
class EOSError : public Exception {
 public:
  EOSError(std::string message, int errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

// A text that is not a value of the wanted type ("'abc' is not a valid integer value").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A variant that cannot be converted or operated on ("Could not convert variant of type
// (String) into type (Integer)").
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// A failed internal consistency check: "<text> (<unit>, line <n>)".
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: handlers of unhandled exceptions ignore it.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// Raises EAssertionFailed with the message "%s (%s, line %d)".
[[noreturn]] void AssertFailed(const char* text, const char* unit, int line);

// Internal consistency check naming the engine unit, e.g. VOR_ASSERT(n > 0, "n > 0", "vorDisk").
// On in every build (it does not follow NDEBUG). The condition only reads state: work that
// must happen is done first and its outcome checked, so that the check could be dropped
// without changing what the program does.
#define VOR_ASSERT(cond, text, unit)                       \
  do {                                                     \
    if (!(cond)) ::AssertFailed((text), (unit), __LINE__); \
  } while (0)

// The application's handler of exceptions that cannot travel further up (from a blob stream
// being destroyed, from an event handler called back by a dataset). HandleException must be
// called from a catch block: it gives the exception being handled to the installed handler,
// or rethrows it when none is installed. Installing an empty handler removes it.
using TExceptionHandler = std::function<void(const std::exception&)>;
void SetExceptionHandler(TExceptionHandler handler);
void HandleException();
