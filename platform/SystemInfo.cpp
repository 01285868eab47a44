/*
 * Wraps POSIX calls behind plain functions: user and host names, a description built from the
 * kernel release, errno texts, a monotonic millisecond clock, sleeping, the executable's directory
 * and whether standard error is a terminal. The functions share no state. The string functions
 * report failure with an empty string, "unknown" or the fixed unknown-error text rather than an
 * exception.
 */
#include "platform/SystemInfo.h"

#include <limits.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr const char* kUnknownError = "The error type could not be determined";

// strerror_r comes in two flavours; these overloads accept either result.
[[maybe_unused]] const char* StrerrorResult(int result, const char* buffer) {
  // The XSI strerror_r returns 0 when it filled buffer; any other result means there is no text.
  return result == 0 ? buffer : nullptr;
}
// The GNU strerror_r returns the text itself, which need not point into buffer.
[[maybe_unused]] const char* StrerrorResult(const char* result, const char*) {
  return result;
}

// Reads the leading number of text at pos and moves past it and one following '.'.
int NextVersionPart(const char*& p) {
  // A part that does not start with a digit reads as 0 and leaves p where it is, so every later
  // part reads as 0 too.
  if (*p < '0' || *p > '9') return 0;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are consumed but ignored, which keeps v below 10^9 so the int cast cannot
    // overflow.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  if (*p == '.') ++p;
  return static_cast<int>(v);
}

}  // namespace

std::string CurrentUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pwd;
  struct passwd* result = nullptr;
  for (;;) {
    int rc = ::getpwuid_r(::geteuid(), &pwd, buffer.data(), buffer.size(), &result);
    // ERANGE means the entry did not fit. Doubling stops at 1 MiB, after which result stays null
    // and the USER variable is used.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc == EINTR) continue;
    break;
  }
  if (result != nullptr && result->pw_name != nullptr && *result->pw_name != '\0')
    return result->pw_name;
  if (const char* user = std::getenv("USER"); user != nullptr) return user;
  return std::string();
}

std::string CurrentComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return std::string();
  name[HOST_NAME_MAX] = '\0';
  return name;
}

std::string OSDescription() {
  struct utsname u;
  if (::uname(&u) != 0) return "unknown";
  // Example: release "5.15.0-91-generic" gives major 5, minor 15 and patch 0, because the '-'
  // stops the parse.
  const char* p = u.release;
  int major = NextVersionPart(p);
  int minor = NextVersionPart(p);
  int patch = NextVersionPart(p);
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %d.%d.%d.%d ", 3, major, minor, patch);
  return std::string("XX: ") + numbers + " " + u.sysname;
}

std::string LastErrorText() {
  return ErrorText(errno);
}

std::string ErrorText(int errorCode) {
  // strerrordesc_np knows which codes have a text at all; strerror_r gives that text (in
  // the language of LC_MESSAGES, as the system would show it).
  if (::strerrordesc_np(errorCode) == nullptr) return kUnknownError;
  char buffer[256] = {};
  // Which strerror_r is declared depends on feature macros; overload resolution on its return type
  // picks the matching StrerrorResult.
  const char* text = StrerrorResult(::strerror_r(errorCode, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return kUnknownError;
  return text;
}

uint32_t TickCount() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened to 64 bits before multiplying so the seconds do not overflow. The cast below keeps the
  // low 32 bits, so the count wraps about every 49.7 days.
  uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t milliseconds) {
  struct timespec req;
  req.tv_sec = static_cast<time_t>(milliseconds / 1000);
  req.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A signal makes nanosleep fail with EINTR and store the unslept time in rem; sleeping again on
  // rem completes the full span.
  struct timespec rem;
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    // readlink adds no terminating null and truncates silently, so a result that fills the whole
    // buffer may be cut off and the buffer is doubled, up to 1 MiB.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) return std::string();
      return path.substr(0, slash + 1);
    }
    if (buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
