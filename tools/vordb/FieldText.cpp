#include "tools/vordb/FieldText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/data/Field.h"

namespace vordb_tool {

namespace {

// The value is zero-padded to two digits, so 7 becomes "07".
std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string DatePart(const DateTimeParts& p) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  return text;
}

std::string TimePart(const DateTimeParts& p) {
  std::string text = TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
  // Milliseconds are written only when they are nonzero. ParseDateTime accepts the text both with
  // and without the fraction.
  if (p.Millisecond != 0) {
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", p.Millisecond);
    text += ms;
  }
  return text;
}

// Each byte becomes two lowercase digits, high nibble first, so 0xA7 becomes "a7". The unsigned
// cast keeps bytes above 0x7F from indexing the table with a negative value.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Both letter cases are accepted; -1 marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FromHex(const std::string& text) {
  // An odd length is rejected before the pairs are read, so text[i + 1] is always in range.
  if (text.size() % 2 != 0) throw EFieldText("odd number of hexadecimal digits");
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) throw EFieldText("not a hexadecimal text");
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

int64_t ParseInteger(const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts a leading '-' but no '+' or blanks. The whole text must be consumed, so
  // "12a" and an empty text are both "not a whole number".
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) throw EFieldText("number out of range");
  if (ec != std::errc() || ptr != end) throw EFieldText("not a whole number: " + text);
  // For example, 70000 for a Smallint gives "70000 is outside -32768 to 32767".
  if (value < low || value > high) {
    throw EFieldText(text + " is outside " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

double ParseFloat(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars always uses "." whatever the locale. It parses "inf" and "nan", which the isfinite
  // test then rejects.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) throw EFieldText("number out of range: " + text);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
    throw EFieldText("not a number: " + text);
  }
  return value;
}

bool ParseBoolean(const std::string& text) {
  std::string lower;
  // Lowercasing is ASCII-only, so "TRUE", "Yes" and "0" are all accepted.
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "true" || lower == "1" || lower == "yes") return true;
  if (lower == "false" || lower == "0" || lower == "no") return false;
  throw EFieldText("not a boolean (true or false): " + text);
}

// Reads exactly count digits and advances pos past them; fewer digits throw.
int Digits(const std::string& text, size_t& pos, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') throw EFieldText("");
    value = value * 10 + (text[pos] - '0');
  }
  return value;
}

void Literal(const std::string& text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) throw EFieldText("");
  ++pos;
}

// "yyyy-mm-dd", "hh:nn:ss[.zzz]" or both separated by one blank, by the kind wanted.
TDateTime ParseDateTime(const std::string& text, TFieldType type) {
  // These defaults supply the date part of a time-only value and the time part of a date-only
  // value.
  DateTimeParts p{1899, 12, 30, 0, 0, 0, 0};
  try {
    size_t pos = 0;
    if (type != ftTime) {
      p.Year = Digits(text, pos, 4);
      Literal(text, pos, '-');
      p.Month = Digits(text, pos, 2);
      Literal(text, pos, '-');
      p.Day = Digits(text, pos, 2);
      // The blank is required only when more text follows, so a date alone is accepted as a date
      // and time at 00:00:00.
      if (type == ftDateTime && pos < text.size()) Literal(text, pos, ' ');
    }
    // The time is always read for ftTime, read for ftDateTime only when text remains after the
    // date, and never read for ftDate.
    if (type != ftDate && (type == ftTime || pos < text.size())) {
      p.Hour = Digits(text, pos, 2);
      Literal(text, pos, ':');
      p.Minute = Digits(text, pos, 2);
      Literal(text, pos, ':');
      p.Second = Digits(text, pos, 2);
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        p.Millisecond = Digits(text, pos, 3);
      }
    }
    // Any trailing character rejects the text.
    if (pos != text.size()) throw EFieldText("");
  } catch (const EFieldText&) {
    throw EFieldText("not a " +
                     std::string(type == ftDate   ? "date (yyyy-mm-dd)"
                                 : type == ftTime ? "time (hh:nn:ss)"
                                                  : "date and time (yyyy-mm-dd hh:nn:ss)") +
                     ": " + text);
  }
  // February is given 29 days here. The next test rejects the 29th in non-leap years by the
  // Gregorian rule, under which 1900 is not a leap year and 2000 is. Year 0 and second 60 are also
  // rejected.
  static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (p.Year % 4 == 0 && p.Year % 100 != 0) || p.Year % 400 == 0;
  if (p.Year < 1 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > monthDays[p.Month - 1] ||
      (p.Month == 2 && p.Day == 29 && !leap) || p.Hour > 23 || p.Minute > 59 || p.Second > 59) {
    throw EFieldText("no such date or time: " + text);
  }
  return EncodeDateTime(p);
}

}  // namespace

std::optional<std::string> FieldToText(const TField& field) {
  if (field.IsNull()) return std::nullopt;
  switch (field.DataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
      return platform::Cp1250ToUtf8(field.AsString());
    case ftBlob:
    case ftGraphic:
      return Hex(field.AsString());
    case ftFloat:
    case ftCurrency: {
      char text[64];
      // to_chars without a format gives the shortest text that reads back to the same double. If
      // it fails, the result is an empty string.
      const auto [ptr, ec] = std::to_chars(text, text + sizeof text, field.AsFloat());
      return std::string(text, ec == std::errc() ? ptr : text);
    }
    case ftBoolean:
      return field.AsBoolean() ? "true" : "false";
    case ftDate:
      return DatePart(DecodeDateTime(field.AsDateTime()));
    case ftTime:
      return TimePart(DecodeDateTime(field.AsDateTime()));
    case ftDateTime: {
      const DateTimeParts p = DecodeDateTime(field.AsDateTime());
      return DatePart(p) + " " + TimePart(p);
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return std::to_string(field.AsInteger());
    default:
      // Any other type goes through AsString and is converted like text.
      return platform::Cp1250ToUtf8(field.AsString());
  }
}

void TextToField(TField& field, const std::string& utf8) {
  std::string text;
  size_t bad = 0;
  // bad is the 0-based offset of the first byte that can't be converted; the message reports it
  // 1-based.
  if (!platform::TryUtf8ToCp1250(utf8, text, bad)) {
    throw EFieldText("a character that Windows-1250 lacks at byte " + std::to_string(bad + 1));
  }
  switch (field.DataType()) {
    case ftString: {
      // Size counts characters, and a Windows-1250 character is one byte.
      if (static_cast<int>(text.size()) > field.Size()) {
        throw EFieldText("text longer than " + std::to_string(field.Size()) + " characters");
      }
      field.SetAsString(text);
      return;
    }
    case ftMemo:
    case ftFmtMemo:
      field.SetAsString(text);
      return;
    case ftBlob:
    case ftGraphic:
      // Hex digits are ASCII, so the code-page conversion leaves them unchanged before FromHex
      // decodes them.
      field.SetAsString(FromHex(text));
      return;
    case ftFloat:
    case ftCurrency:
      field.SetAsFloat(ParseFloat(text));
      return;
    case ftBoolean:
      field.SetAsBoolean(ParseBoolean(text));
      return;
    case ftDate:
    case ftTime:
    case ftDateTime:
      field.SetAsDateTime(ParseDateTime(text, field.DataType()));
      return;
    case ftSmallint:
      field.SetAsInteger(ParseInteger(text, -32768, 32767));
      return;
    case ftWord:
      field.SetAsInteger(ParseInteger(text, 0, 65535));
      return;
    case ftInteger:
    case ftAutoInc:
      // Integer and AutoInc fields both take the full 32-bit signed range.
      field.SetAsInteger(ParseInteger(text, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
      return;
    default:
      // Any other type is set from the converted text as a string, without checks.
      field.SetAsString(text);
  }
}

}  // namespace vordb_tool
