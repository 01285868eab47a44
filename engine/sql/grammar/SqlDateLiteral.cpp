/*
 * Reads a date literal under a short date format in two passes. First it scans the format for the
 * order of the first d, m and y letters (either case) and for its first non-letter character as
 * the separator. Then it reads exactly three digit groups from the trimmed text, assigns them to
 * day, month and year in that order, and widens a short year. It encodes the result only if it is
 * a real calendar date; every failure throws through NotADate with the untrimmed text.
 */
#include "engine/sql/grammar/SqlDateLiteral.h"

#include <string>

#include "platform/Exception.h"

namespace {

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

[[noreturn]] void NotADate(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid date");
}

}  // namespace

TDateTime SqlDateFromText(std::string_view text, std::string_view format) {
  if (format.empty()) format = DefaultSqlDateFormat;
  char order[3] = {};
  int parts = 0;
  char separator = 0;
  for (char c : format) {
    const char lower = static_cast<char>(c | 0x20);
    if (lower == 'd' || lower == 'm' || lower == 'y') {
      bool seen = false;
      // Only the first occurrence of each letter counts, so "dd.mm.yyyy" gives the order d, m, y
      // and the separator '.'.
      for (int k = 0; k < parts; ++k) seen = seen || order[k] == lower;
      if (!seen && parts < 3) order[parts++] = lower;
    } else if (separator == 0 && (lower < 'a' || lower > 'z')) {
      separator = c;
    }
  }
  // A format that lacks any of d, m or y drops the letters it did find and falls back to month,
  // day, year.
  if (parts < 3) {
    order[0] = 'm';
    order[1] = 'd';
    order[2] = 'y';
  }
  if (separator == 0) separator = '/';

  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int values[3] = {};
  int digits[3] = {};
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (pos >= t.size() || t[pos] != separator) NotADate(text);
      ++pos;
    }
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      // More than four digits in a group is refused, which also keeps each value at 9999 or below.
      if (++digits[k] > 4) NotADate(text);
      values[k] = values[k] * 10 + (t[pos] - '0');
      ++pos;
    }
    if (digits[k] == 0) NotADate(text);
  }
  // Anything left after the third group, such as a time part, rejects the text.
  if (pos != t.size()) NotADate(text);

  int day = 0, month = 0, year = 0, yearDigits = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'd') day = values[k];
    if (order[k] == 'm') month = values[k];
    if (order[k] == 'y') {
      year = values[k];
      yearDigits = digits[k];
    }
  }
  // Only the digit count decides: "12/31/49" gives 2049 and "12/31/50" gives 1950, while "049"
  // stays year 49.
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  // February 29 passes only in leap years, so "2/29/1900" is refused and "2/29/2000" is accepted.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    NotADate(text);
  return EncodeDateTime({year, month, day, 0, 0, 0, 0});
}
