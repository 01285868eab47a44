/*
 * Implements the shared helpers. The comparisons and text conversions work locally, and the
 * environment texts and tick count are passed straight through from the platform layer.
 */
#include "engine/storage/VorCommon.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/SystemInfo.h"

int CompareIntegers(int64_t A, int64_t B) {
  // Each comparison yields 0 or 1, so their difference is -1, 0 or 1 and the two values are never
  // subtracted.
  return (A > B) - (A < B);
}

int CompareFloats(double A, double B) {
  if (A < B) return -1;
  if (A > B) return 1;
  return 0;
}

std::string CurrentUserName() {
  return platform::CurrentUserName();
}
std::string CurrentComputerName() {
  return platform::CurrentComputerName();
}
std::string OSDescription() {
  return platform::OSDescription();
}
std::string LastErrorText() {
  return platform::LastErrorText();
}

std::string IncludeTrailingBackslash(const std::string& Path) {
  if (Path.empty() || Path.back() == platform::PathDelimiter) return Path;
  return Path + platform::PathDelimiter;
}

uint32_t ElapsedTicks() {
  return platform::TickCount();
}

void SplitFieldList(const std::string& List, TStringList& Target) {
  Target.Clear();
  if (List.empty()) return;
  size_t start = 0;
  // A trailing or doubled separator gives blank items: "A;;B;" gives "A", "", "B" and "".
  for (;;) {
    size_t end = List.find(';', start);
    if (end == std::string::npos) {
      Target.Add(List.substr(start));
      return;
    }
    Target.Add(List.substr(start, end - start));
    start = end + 1;
  }
}

void StringToWideBuffer(const std::string& S, char16_t* Buffer, int Count) {
  if (Count <= 0 || !Buffer) return;
  // One unit is kept for the terminator: with Count 4 and "Hello", three characters are converted
  // and Buffer[3] is 0.
  size_t n = std::min(S.size(), static_cast<size_t>(Count - 1));
  for (size_t i = 0; i < n; ++i)
    Buffer[i] = platform::Cp1250ToUnicode(static_cast<unsigned char>(S[i]));
  Buffer[n] = 0;
}
