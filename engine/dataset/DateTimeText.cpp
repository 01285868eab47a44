/*
 * Parses date and time text from filters with small cursor readers. Each reader advances pos only
 * past what it consumed and reports failure. The file also converts calendar parts and the
 * library's day-number/millisecond time stamps into date-time doubles. ParseDateTimeText trims
 * blanks, tries a date first and falls back to a time alone. It accepts the text only when every
 * character is consumed.
 */
#include "engine/dataset/DateTimeText.h"

#include <cctype>
#include <cmath>

namespace {

constexpr int64_t MsPerDay = 86400000;

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Reads 1 to maxDigits decimal digits.
bool ReadNumber(std::string_view s, size_t& pos, int maxDigits, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) &&
         std::isdigit(static_cast<unsigned char>(s[pos]))) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  // Reading stops at maxDigits but then fails if another digit follows, so "12345" is rejected as
  // a year rather than read as 1234 with a 5 left over.
  return pos > start && (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos])));
}

bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool ReadDate(std::string_view s, size_t& pos, DateTimeParts& p) {
  size_t save = pos;
  int a, b, c;
  // The dashed form needs exactly four year digits (pos - save == 4), so "99-01-02" falls through
  // to the dotted form and fails there on the '-'.
  if (ReadNumber(s, pos, 4, a) && pos - save == 4 && Expect(s, pos, '-') &&
      ReadNumber(s, pos, 2, b) && Expect(s, pos, '-') && ReadNumber(s, pos, 2, c)) {
    p.Year = a, p.Month = b, p.Day = c;
  } else {
    // Rewind, because the first attempt may have consumed digits before it failed.
    pos = save;
    if (!(ReadNumber(s, pos, 2, a) && Expect(s, pos, '.') && ReadNumber(s, pos, 2, b) &&
          Expect(s, pos, '.') && ReadNumber(s, pos, 4, c)))
      return false;
    p.Day = a, p.Month = b, p.Year = c;
  }
  return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
         p.Day <= DaysInMonth(p.Year, p.Month);
}

bool ReadTime(std::string_view s, size_t& pos, DateTimeParts& p) {
  if (!(ReadNumber(s, pos, 2, p.Hour) && Expect(s, pos, ':') && ReadNumber(s, pos, 2, p.Minute)))
    return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadNumber(s, pos, 2, p.Second)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      size_t start = pos;
      if (!ReadNumber(s, pos, 3, p.Millisecond)) return false;
      // Scales a short fraction to milliseconds: ".5" reads 5, and two passes make it 500.
      for (size_t digits = pos - start; digits < 3; ++digits) p.Millisecond *= 10;
    }
  }
  return p.Hour <= 23 && p.Minute <= 59 && p.Second <= 59;
}

}  // namespace

std::optional<TDateTimeText> ParseDateTimeText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  TDateTimeText result;
  size_t pos = 0;
  if (ReadDate(text, pos, result.Parts)) {
    result.HasDate = true;
    if (pos < text.size()) {
      if (text[pos] != ' ') return std::nullopt;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      if (!ReadTime(text, pos, result.Parts)) return std::nullopt;
      result.HasTime = true;
    }
  } else {
    pos = 0;
    // Clears any parts the failed date attempt wrote, so that a time alone leaves the date parts
    // at 0.
    result.Parts = DateTimeParts{};
    if (!ReadTime(text, pos, result.Parts)) return std::nullopt;
    result.HasTime = true;
  }
  if (pos != text.size()) return std::nullopt;
  return result;
}

int DateDayNumber(const DateTimeParts& parts) {
  DateTimeParts midnight{parts.Year, parts.Month, parts.Day, 0, 0, 0, 0};
  // EncodeDateTime counts days from date-time 0, and adding DateDelta shifts that to the day-1
  // count: 30 December 1899 encodes to 0 and becomes 693594.
  return static_cast<int>(std::lround(EncodeDateTime(midnight))) + DateDelta;
}

int TimeOfDayMs(const DateTimeParts& parts) {
  return ((parts.Hour * 60 + parts.Minute) * 60 + parts.Second) * 1000 + parts.Millisecond;
}

TDateTime TimeStampToDateTime(int64_t dayNumber, int64_t msOfDay) {
  double day = static_cast<double>(dayNumber - DateDelta);
  double time = static_cast<double>(msOfDay) / static_cast<double>(MsPerDay);
  // Example: dayNumber 693593 with 6 hours gives day -1 and time 0.25, so the result is -1.25, not
  // -0.75.
  return day >= 0 ? day + time : day - time;
}

TDateTime TimeStampMsToDateTime(double ms) {
  if (!std::isfinite(ms)) return ms;
  ms = std::round(ms);
  const double perDay = static_cast<double>(MsPerDay);
  double days = std::trunc(ms / perDay);
  // The remainder is taken as positive, so the sign is applied only once, below.
  double time = std::fabs(ms - days * perDay) / perDay;
  double day = days - DateDelta;
  return day >= 0 ? day + time : day - time;
}
