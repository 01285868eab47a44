/*
 * Converts between text and numbers, integers and date-times, and formats numbers by section
 * patterns. Parsing trims blanks and reads the decimal separator from the process-wide
 * FormatSettings at call time, so results depend on that shared state. Each Try function returns
 * false and leaves its output untouched on failure; the matching Str function wraps it and throws
 * EConvertError quoting the text. Dates are parsed into DateTimeParts and accepted only if
 * encoding and decoding gives the same date back.
 */
#include "platform/Convert.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Format.h"

namespace {

// Significant digits kept by FloatToStr; also the decimal exponent from which it switches to
// exponent notation.
constexpr int GeneralDigits = 15;
// General format shows an exponent below 0.0001 and from 1E15 on.
constexpr int MinFixedExponent = -4;

// Only spaces and tabs are trimmed; any other whitespace left in the text makes the parse fail.
std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The significant digits of |value| (no trailing zeros) and its decimal exponent: value =
// d.ddd x 10^exponent. value must be finite and not zero.
void SignificantDigits(double value, std::string& digits, int& exponent) {
  char buf[64];
  // Precision 14 in scientific form gives 15 significant digits, rounded here: 1234.5 becomes
  // "1.23450000000000e+03", so digits end as "12345" and exponent as 3.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           GeneralDigits - 1);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = text.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The exponent text keeps its sign ("+03", "-05"), which atoi reads.
  exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
}

[[noreturn]] void ConvertError(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// "yyyy-mm-dd": fills the parts and consumes the text.
bool ParseDate(std::string_view& text, DateTimeParts& parts) {
  // Takes minDigits to maxDigits digits; any further digit stays in the text and fails the next
  // dash or the caller's end check, so "12345-1-1" is refused.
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
  // One to four year digits are read, so "1-2-3" parses; ValidDate then decides whether year,
  // month and day are usable.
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
  // Hours and minutes may have one or two digits, so "7:5" is accepted.
  if (!number(2, parts.Hour) || !take(':') || !number(2, parts.Minute)) return false;
  if (take(':')) {
    if (!number(2, parts.Second)) return false;
    if (take('.')) {
      const size_t before = text.size();
      if (!number(3, parts.Millisecond)) return false;
      // Scales a short fraction to milliseconds: ".5" reads 1 digit and is multiplied by 10 twice
      // to 500, ".05" gives 50.
      for (size_t d = before - text.size(); d < 3; ++d) parts.Millisecond *= 10;
    }
  }
  // Milliseconds need no check, as at most three digits are read.
  return parts.Hour < 24 && parts.Minute < 60 && parts.Second < 60;
}

bool ValidDate(const DateTimeParts& p) {
  // No upper bound for Day here; the round trip below accepts the date only when decoding its
  // encoding gives back the same year, month and day.
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1) return false;
  DateTimeParts check = DecodeDateTime(EncodeDateTime({p.Year, p.Month, p.Day, 0, 0, 0, 0}));
  return check.Year == p.Year && check.Month == p.Month && check.Day == p.Day;
}

// IntZeros is the minimum count of integer digits; DecZeros decimals are always shown and
// DecHashes more are shown only when not zero. A '#' followed by a '0' after the point joins
// DecZeros, so "0.#0" has DecZeros 2.
struct TNumberSection {
  std::string Prefix;
  std::string Suffix;
  int IntZeros = 0;
  int DecZeros = 0;
  int DecHashes = 0;
  bool HasPlaceholders = false;
  bool Thousands = false;
};

// Splits on ';' outside quotes, keeping the quote characters for ParseSection; there is always at
// least one section, and "0;" gives two with the second empty.
std::vector<std::string> SplitSections(std::string_view format) {
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

TNumberSection ParseSection(const std::string& section) {
  TNumberSection s;
  bool afterPoint = false;
  char quote = 0;
  for (char c : section) {
    // Literal text before the first placeholder goes to Prefix, later text to Suffix; as each
    // placeholder clears Suffix, only text after the last one survives.
    std::string& literal = s.HasPlaceholders ? s.Suffix : s.Prefix;
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        literal += c;
      }
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '0':
      case '#':
        // Literal text between placeholders is not kept; only the outer texts are.
        s.Suffix.clear();
        s.HasPlaceholders = true;
        if (afterPoint) {
          if (c == '0') {
            s.DecZeros = s.DecZeros + s.DecHashes + 1;
            s.DecHashes = 0;
          } else {
            ++s.DecHashes;
          }
        } else if (c == '0') {
          ++s.IntZeros;
        }
        break;
      // Only the first point marks the decimals; any later point is literal text.
      case '.':
        if (afterPoint) {
          literal += c;
        } else {
          afterPoint = true;
        }
        break;
      // A comma anywhere turns grouping on; its position plays no part.
      case ',':
        s.Thousands = true;
        break;
      default:
        literal += c;
    }
  }
  return s;
}

// Inserts the separator before each position with a multiple of three digits left: "1234567" gets
// it before index 1 and 4, giving "1,234,567".
std::string Group(const std::string& digits, char separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  std::string digits;
  int exponent = 0;
  SignificantDigits(value, digits, exponent);
  const char point = FormatSettings().DecimalSeparator;
  std::string text = value < 0 ? "-" : "";
  // For example 0.00001 (exponent -5) gives "1E-5" and 1e15 gives "1E15"; positive exponents get
  // no '+'.
  if (exponent < MinFixedExponent || exponent >= GeneralDigits) {
    text += digits[0];
    if (digits.size() > 1) text += point + digits.substr(1);
    text += "E" + std::to_string(exponent);
    return text;
  }
  // Digits "12345" with exponent 3 give "1234.5"; with exponent -2, intDigits is -1 and one zero
  // follows the point: "0.012345".
  const int intDigits = exponent + 1;  // digits before the point; <= 0 for 0.0ddd
  if (intDigits <= 0) {
    text += "0";
    text += point;
    text += std::string(static_cast<size_t>(-intDigits), '0') + digits;
  } else if (intDigits >= static_cast<int>(digits.size())) {
    text += digits + std::string(static_cast<size_t>(intDigits) - digits.size(), '0');
  } else {
    text += digits.substr(0, static_cast<size_t>(intDigits)) + point +
            digits.substr(static_cast<size_t>(intDigits));
  }
  return text;
}

bool TryStrToFloat(std::string_view text, double& value) {
  text = TrimBlanks(text);
  const char point = FormatSettings().DecimalSeparator;
  std::string normal;
  size_t i = 0;
  auto digitsRun = [&] {
    size_t n = 0;
    while (i < text.size() && IsDigit(text[i])) {
      normal += text[i++];
      ++n;
    }
    return n;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal += '-';
    ++i;
  }
  size_t mantissa = digitsRun();
  // The local separator is rewritten as '.' for from_chars; a thousands separator is never
  // accepted.
  if (i < text.size() && text[i] == point) {
    normal += '.';
    ++i;
    mantissa += digitsRun();
  }
  // Requires at least one digit, so "." and "-" fail while ".5" and "5." parse.
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    if (digitsRun() == 0) return false;
  }
  if (i != text.size()) return false;
  double parsed = 0;
  auto res = std::from_chars(normal.data(), normal.data() + normal.size(), parsed);
  // Values beyond the double range, such as "1e400", make from_chars report an error and are
  // refused.
  if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) return false;
  if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value)) ConvertError(text, "floating point value");
  return value;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  text = TrimBlanks(text);
  // from_chars takes no leading '+', so one is stripped here; a second sign after it is refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  int64_t parsed = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Overflow past the int64 range is reported by from_chars and refused.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) ConvertError(text, "integer value");
  return value;
}

int32_t StrToInt(std::string_view text) {
  int64_t value = 0;
  // Range is checked on the 64-bit result, so "3000000000" is refused rather than wrapped.
  if (!TryStrToInt64(text, value) || value < INT32_MIN || value > INT32_MAX)
    ConvertError(text, "integer value");
  return static_cast<int32_t>(value);
}

std::string FormatFloat(std::string_view format, double value) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value);
  const std::vector<std::string> sections = SplitSections(format);
  size_t chosen = 0;
  // The negative section is used only when present and not empty; it gets no '-' of its own (see
  // the sign step below), so its literals must supply any sign.
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) chosen = 1;
  TNumberSection s = ParseSection(sections[chosen]);
  // A section without placeholders yields just its literal text, whatever the value.
  if (!s.HasPlaceholders) return s.Prefix;

  std::string fixed = FloatToFixed(std::fabs(value), s.DecZeros + s.DecHashes);
  // A value that rounds to zero, such as -0.004 under "0.00", is treated as zero, so it prints
  // "0.00" without a minus sign.
  if (value == 0 || fixed.find_first_not_of("0.") == std::string::npos) {
    // Rounded to zero: the zero section when there is one.
    if (sections.size() >= 3 && !sections[2].empty()) {
      chosen = 2;
      s = ParseSection(sections[2]);
      if (!s.HasPlaceholders) return s.Prefix;
      fixed = FloatToFixed(0, s.DecZeros + s.DecHashes);
    }
    value = 0;
  }
  const size_t dot = fixed.find('.');
  std::string intPart = fixed.substr(0, dot);
  std::string fracPart = dot == std::string::npos ? "" : fixed.substr(dot + 1);
  // Trailing zeros are dropped down to DecZeros: 1.5 under "#.0#" becomes "1.50" and then "1.5".
  while (static_cast<int>(fracPart.size()) > s.DecZeros && !fracPart.empty() &&
         fracPart.back() == '0')
    fracPart.pop_back();
  // A lone "0" integer part is dropped, so 0.5 under "#.##" gives ".5"; IntZeros puts it back for
  // "0.##", giving "0.5".
  if (intPart == "0") intPart.clear();
  if (static_cast<int>(intPart.size()) < s.IntZeros)
    intPart.insert(0, static_cast<size_t>(s.IntZeros) - intPart.size(), '0');
  if (s.Thousands) intPart = Group(intPart, FormatSettings().ThousandSeparator);

  std::string text;
  if (value < 0 && chosen == 0) text += '-';
  text += s.Prefix + intPart;
  if (!fracPart.empty()) text += FormatSettings().DecimalSeparator + fracPart;
  return text + s.Suffix;
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  text = TrimBlanks(text);
  DateTimeParts p{};
  if (!ParseDate(text, p) || !text.empty() || !ValidDate(p)) return false;
  value = EncodeDateTime(p);
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  text = TrimBlanks(text);
  // A time alone lies on 1899-12-30, the day of TDateTime zero.
  DateTimeParts p{1899, 12, 30, 0, 0, 0, 0};
  if (!ParseTime(text, p) || !text.empty()) return false;
  value = EncodeDateTime(p);
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  std::string_view rest = TrimBlanks(text);
  // A time alone is tried first; otherwise a date may be followed by 'T' or one space, then
  // blanks, then a time.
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
