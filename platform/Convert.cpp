#include "platform/Convert.h"

#include <string>

#include "platform/Exception.h"

namespace {

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

[[noreturn]] void ConvertError(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// "yyyy-mm-dd": fills the parts and consumes the text.
bool ParseDate(std::string_view& text, DateTimeParts& parts) {
  auto number = [&](int minDigits, int maxDigits, int& out) {
    int n = 0;
    int v = 0;
    while (n < static_cast<int>(text.size()) && n < maxDigits && IsDigit(text[n])) {
      v = v * 10 + (text[n] - '0');
      ++n;
    }
    if (n < minDigits) return false;
    text.remove_prefix(static_cast<size_t>(n));
    out = v;
    return true;
  };
  auto dash = [&] {
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
  };
  return number(1, 4, parts.Year) && dash() && number(1, 2, parts.Month) && dash() &&
         number(1, 2, parts.Day);
}

// "hh:nn[:ss[.zzz]]".
bool ParseTime(std::string_view& text, DateTimeParts& parts) {
  auto number = [&](int maxDigits, int& out) {
    int n = 0;
    int v = 0;
    while (n < static_cast<int>(text.size()) && n < maxDigits && IsDigit(text[n])) {
      v = v * 10 + (text[n] - '0');
      ++n;
    }
    if (n == 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
    out = v;
    return true;
  };
  auto take = [&](char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
  };
  if (!number(2, parts.Hour) || !take(':') || !number(2, parts.Minute)) return false;
  if (take(':')) {
    if (!number(2, parts.Second)) return false;
    if (take('.')) {
      const size_t before = text.size();
      if (!number(3, parts.Millisecond)) return false;
      for (size_t d = before - text.size(); d < 3; ++d) parts.Millisecond *= 10;
    }
  }
  return parts.Hour < 24 && parts.Minute < 60 && parts.Second < 60;
}

bool ValidDate(const DateTimeParts& p) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1) return false;
  DateTimeParts check = DecodeDateTime(EncodeDateTime({p.Year, p.Month, p.Day, 0, 0, 0, 0}));
  return check.Year == p.Year && check.Month == p.Month && check.Day == p.Day;
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& value) {
  text = TrimBlanks(text);
  DateTimeParts p{};
  if (!ParseDate(text, p) || !text.empty() || !ValidDate(p)) return false;
  value = EncodeDateTime(p);
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  text = TrimBlanks(text);
  DateTimeParts p{1899, 12, 30, 0, 0, 0, 0};
  if (!ParseTime(text, p) || !text.empty()) return false;
  value = EncodeDateTime(p);
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  std::string_view rest = TrimBlanks(text);
  if (TryStrToTime(rest, value)) return true;
  DateTimeParts p{};
  if (!ParseDate(rest, p) || !ValidDate(p)) return false;
  if (!rest.empty()) {
    if (rest.front() != 'T' && rest.front() != ' ') return false;
    rest.remove_prefix(1);
    rest = TrimBlanks(rest);
    if (!ParseTime(rest, p) || !rest.empty()) return false;
  }
  value = EncodeDateTime(p);
  return true;
}

TDateTime StrToDate(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value)) ConvertError(text, "date");
  return value;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToTime(text, value)) ConvertError(text, "time");
  return value;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value)) ConvertError(text, "date and time");
  return value;
}
