#include "platform/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace {

constexpr int SignificantDigits = 15;
// General format shows an exponent below 0.0001 and from 1E15 on.
constexpr int MinFixedExponent = -4;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// strtod follows LC_NUMERIC, which the GUI toolkit sets from the user's locale; the
// normalised texts given to it always use ".".
locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

[[noreturn]] void ConvertError(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

std::string FloatToStr(double value) {
  return FloatToStr(value, FormatSettings().DecimalSeparator);
}

std::string FloatToStr(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           SignificantDigits - 1);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));  // "d.dddddddddddddde+XX"
  const size_t e = text.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string_view expText = text.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  int exponent = 0;  // value = d.ddd x 10^exponent
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  std::string out = value < 0 ? "-" : "";
  if (exponent < MinFixedExponent || exponent >= SignificantDigits) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  const int intDigits = exponent + 1;  // digits before the separator; <= 0 for 0.0ddd
  if (intDigits <= 0) {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-intDigits), '0');
    out += digits;
  } else if (static_cast<size_t>(intDigits) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(intDigits) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(intDigits));
    out += decimalSeparator;
    out.append(digits, static_cast<size_t>(intDigits), std::string::npos);
  }
  return out;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator) {
  text = TrimBlanks(text);
  // Checked here rather than left to strtod, which would also take "inf", "nan", hex floats
  // and the C locale's own separator.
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
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  size_t mantissa = digitsRun();
  if (i < text.size() && text[i] == decimalSeparator) {
    normal += '.';
    ++i;
    mantissa += digitsRun();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    if (digitsRun() == 0) return false;
  }
  if (i != text.size()) return false;
  // An overflow gives an infinity; an underflow gives zero or a denormal, which is kept.
  const double v = ::strtod_l(normal.c_str(), nullptr, CLocale());
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text) {
  return StrToFloat(text, FormatSettings().DecimalSeparator);
}

double StrToFloat(std::string_view text, char decimalSeparator) {
  double v = 0;
  if (!TryStrToFloat(text, v, decimalSeparator)) ConvertError(text, "floating point value");
  return v;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  const uint64_t limit = hex ? 0xFFFFFFFFull : 0x80000000ull;
  for (; i < text.size(); ++i) {
    int d = hex ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (magnitude > limit) return false;
  }
  int64_t v;
  if (hex) {
    v = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    if (negative) v = -v;
  } else {
    v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  }
  if (v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v)) ConvertError(text, "integer value");
  return v;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  int64_t parsed = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) ConvertError(text, "integer value");
  return value;
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}
