/*
 * Turns a date-time serial into text by walking a picture, and reads a typed short date back into
 * a serial. FormatDateTime makes one DateTimeWriter per call: it decodes the value once, then
 * Write consumes the picture in runs of equal letters and appends to a single output, calling
 * itself for nested pictures from the settings up to MaxNesting levels. StrToDateByFormat stands
 * alone: it takes the part order from the format, splits the text into two or three numbers, fills
 * a missing year from the current one and checks the calendar before encoding.
 */
#include "platform/DateTimeFormat.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace {

// Indexed by DayOfWeek, so Sunday must stay first.
const char* const ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
// Indexed by Month - 1, so the month must already lie in 1..12.
const char* const ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[] = {"January",   "February", "March",    "April",
                                      "May",       "June",     "July",     "August",
                                      "September", "October",  "November", "December"};

// Nested pictures (c, ddddd, t, ...) cannot recurse further than this.
constexpr int MaxNesting = 4;

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Callers pass i inside s; the length test comes first so the loop never reads past the end of s.
bool StartsWithNoCase(std::string_view s, size_t i, std::string_view what) {
  if (s.size() - i < what.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Upper(s[i + k]) != Upper(what[k])) return false;
  return true;
}

// Pads to at least width digits and never cuts: Padded(5, 2) gives "05", Padded(123, 2) gives
// "123", Padded(-5, 4) gives "-0005".
std::string Padded(int value, int width) {
  // A serial before the year 1 has a year of 0 or less: its sign goes before the zeros.
  if (value < 0) return "-" + Padded(-value, width);
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The day of the week, 0 = Sunday; day 0 (30 December 1899) was a Saturday.
int DayOfWeek(TDateTime value) {
  // Adding 6 maps day 0 to 6 (Saturday); a negative day gives a negative remainder in C++, which
  // is lifted into 0..6, so day -1 gives 5 (Friday).
  long long day = static_cast<long long>(std::trunc(value));
  int dow = static_cast<int>((day + 6) % 7);
  return dow < 0 ? dow + 7 : dow;
}

// Holds the value, its decoded parts, the settings and the growing output; recursive Write calls
// on the same writer all append to FOut.
class DateTimeWriter {
 public:
  DateTimeWriter(TDateTime value, const TFormatSettings& settings)
      : FValue(value), FParts(DecodeDateTime(value)), FSettings(settings) {}

  // Each round takes a run of one letter and clamps it to the longest specifier of that letter, so
  // leftover letters start a new specifier: "ddddddd" is dddddd (long date) followed by d (day).
  // Beyond MaxNesting a nested picture writes nothing.
  void Write(std::string_view f, int depth) {
    if (depth > MaxNesting) return;
    // Decided once for the whole picture, so an am/pm after the hours still switches them to the
    // 12-hour clock; a nested picture decides for itself.
    bool twelveHour = HasAmPm(f);
    // True when the last specifier was an hour, carried across separators and literal characters,
    // so that a following m is read as minutes.
    bool afterHour = false;
    size_t i = 0;
    while (i < f.size()) {
      char c = f[i];
      char u = Upper(c);
      size_t run = 1;
      while (i + run < f.size() && Upper(f[i + run]) == u) ++run;
      bool wasHour = false;
      // Quoted text is copied without its quotes; an unclosed quote takes the rest of the picture,
      // and i then passes the end so the loop stops.
      if (c == '\'' || c == '"') {
        size_t end = f.find(c, i + 1);
        if (end == std::string_view::npos) end = f.size();
        FOut.append(f.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      // Tested before the letter switch so the "a" is not copied; the case of the first letter
      // picks the case of the text, and hours 0..11 count as morning.
      if (StartsWithNoCase(f, i, "am/pm")) {
        FOut += Upper(f[i]) == f[i] ? (FParts.Hour < 12 ? "AM" : "PM")
                                    : (FParts.Hour < 12 ? "am" : "pm");
        i += 5;
        continue;
      }
      if (StartsWithNoCase(f, i, "a/p")) {
        bool upper = Upper(f[i]) == f[i];
        FOut += FParts.Hour < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
        i += 3;
        continue;
      }
      if (StartsWithNoCase(f, i, "ampm")) {
        FOut += FParts.Hour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
        i += 4;
        continue;
      }
      switch (u) {
        // Run forced to 1, so "cc" writes everything twice; the time is added only when some part
        // of it is not zero, e.g. serial 1.5 gives the date and the noon time, 1.0 the date alone.
        case 'C':
          run = 1;
          Write(FSettings.ShortDateFormat, depth + 1);
          if (FParts.Hour != 0 || FParts.Minute != 0 || FParts.Second != 0 ||
              FParts.Millisecond != 0) {
            FOut += ' ';
            Write(FSettings.LongTimeFormat, depth + 1);
          }
          break;
        case 'D':
          if (run > 6) run = 6;
          if (run == 1) FOut += std::to_string(FParts.Day);
          if (run == 2) FOut += Padded(FParts.Day, 2);
          if (run == 3) FOut += ShortDayNames[DayOfWeek(FValue)];
          if (run == 4) FOut += LongDayNames[DayOfWeek(FValue)];
          if (run == 5) Write(FSettings.ShortDateFormat, depth + 1);
          if (run == 6) Write(FSettings.LongDateFormat, depth + 1);
          break;
        // m and mm give minutes right after an hour and the month otherwise: "hh:mm" shows minutes
        // because ":" keeps afterHour, "mm/dd" shows the month; mmm and mmmm are always month
        // names.
        case 'M':
          if (run > 4) run = 4;
          if (afterHour && run <= 2) {
            FOut += run == 1 ? std::to_string(FParts.Minute) : Padded(FParts.Minute, 2);
          } else if (run <= 2) {
            FOut += run == 1 ? std::to_string(FParts.Month) : Padded(FParts.Month, 2);
          } else {
            FOut += (run == 3 ? ShortMonthNames : LongMonthNames)[FParts.Month - 1];
          }
          break;
        case 'Y':
          if (run > 4) run = 4;
          // One or two y letters give the last two digits, three or four the full year: year 5
          // gives "05" for yy and "0005" for yyyy.
          FOut += run <= 2 ? Padded(FParts.Year % 100, 2) : Padded(FParts.Year, 4);
          break;
        case 'H': {
          if (run > 2) run = 2;
          int hour = FParts.Hour;
          // On the 12-hour clock hour 0 becomes 12 and 13 becomes 1.
          if (twelveHour) {
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          FOut += run == 1 ? std::to_string(hour) : Padded(hour, 2);
          wasHour = true;
          break;
        }
        case 'N':
          if (run > 2) run = 2;
          FOut += run == 1 ? std::to_string(FParts.Minute) : Padded(FParts.Minute, 2);
          break;
        case 'S':
          if (run > 2) run = 2;
          FOut += run == 1 ? std::to_string(FParts.Second) : Padded(FParts.Second, 2);
          break;
        case 'Z':
          if (run > 3) run = 3;
          // z and zz write the millisecond unpadded, zzz pads to three: 7 gives "7" or "007".
          FOut += run < 3 ? std::to_string(FParts.Millisecond) : Padded(FParts.Millisecond, 3);
          break;
        case 'T':
          if (run > 2) run = 2;
          Write(run == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth + 1);
          break;
        case '/':
          run = 1;
          // The separator comes from the settings, not from the picture character.
          FOut += FSettings.DateSeparator;
          wasHour = afterHour;  // "h/m": still a minute
          break;
        case ':':
          run = 1;
          FOut += FSettings.TimeSeparator;
          wasHour = afterHour;
          break;
        default:
          run = 1;
          FOut += c;
          wasHour = afterHour;
          break;
      }
      // Only hours set it and only separators and literal characters keep it, so "h n m" shows the
      // month.
      afterHour = wasHour;
      i += run;
    }
  }

  // Moves the text out, so it belongs after the last Write.
  std::string Take() { return std::move(FOut); }

 private:
  static bool HasAmPm(std::string_view f) {
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] == '\'' || f[i] == '"') {
        size_t end = f.find(f[i], i + 1);
        // An unclosed quote ends the search, so an am/pm inside it does not count.
        if (end == std::string_view::npos) return false;
        i = end;
      } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                 StartsWithNoCase(f, i, "ampm")) {
        return true;
      }
    }
    return false;
  }

  TDateTime FValue;
  DateTimeParts FParts;
  const TFormatSettings& FSettings;
  std::string FOut;
};

[[noreturn]] void InvalidDate(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid date");
}

bool IsLeapYear(int y) {
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Expects m in 1..12; the caller tests the month before calling.
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings) {
  DateTimeWriter w(value, settings);
  // One writer per call, starting at depth 0.
  w.Write(format.empty() ? std::string_view("c") : format, 0);
  return w.Take();
}

TDateTime StrToDateByFormat(std::string_view text, std::string_view shortDateFormat,
                            char dateSeparator) {
  // The order of the parts, from the first letter of each kind in the format.
  std::string order;
  // Only the first D, M and Y count: "dd/mm/yyyy" gives "DMY".
  for (char c : shortDateFormat) {
    char u = Upper(c);
    if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
  }
  // A format lacking any of the three letters falls back to month, day, year.
  if (order.size() != 3) order = "MDY";
  std::vector<int> numbers;
  std::vector<int> widths;
  size_t i = 0;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    long long v = 0;
    // At most nine digits per part keep v inside an int; a tenth digit is then taken as a wrong
    // separator and refused.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 9)
      v = v * 10 + (text[i++] - '0');
    // An empty part is refused, as in "1//2" or a trailing "1/2/".
    if (i == start) InvalidDate(text);
    numbers.push_back(static_cast<int>(v));
    widths.push_back(static_cast<int>(i - start));
    const size_t end = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    if (numbers.size() == 3) InvalidDate(text);
    // A blank separator is the run of blanks itself.
    if (dateSeparator == ' ' && i > end) continue;
    if (text[i] != dateSeparator) InvalidDate(text);
    ++i;
  }
  // A single number is not a date.
  if (numbers.size() < 2) InvalidDate(text);
  int currentYear = DecodeDateTime(Now()).Year;
  int day = 0, month = 0, year = currentYear;
  bool yearGiven = numbers.size() == 3;
  size_t n = 0;
  // With only two numbers the year is skipped, so "m/d/yyyy" reads "3/4" as month 3, day 4.
  for (char part : order) {
    if (part == 'Y' && !yearGiven) continue;
    int value = numbers[n];
    int width = widths[n];
    ++n;
    if (part == 'D') day = value;
    if (part == 'M') month = value;
    if (part == 'Y') {
      year = value;
      // Width is the digit count, so "085" means the year 85 itself. With a current year of 2030
      // the pivot is 1980: 85 becomes 1985 and 79 becomes 2079.
      if (width <= 2) {
        int pivot = currentYear - 50;
        year += pivot / 100 * 100;
        if (year < pivot) year += 100;
      }
    }
  }
  // Day 29 of month 2 passes only in a leap year; the result is at midnight.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    InvalidDate(text);
  return EncodeDateTime({year, month, day, 0, 0, 0, 0});
}
