/*
 * Converts doubles and 32-bit integers to and from text, with the caller choosing the decimal
 * separator. FloatToStr lets std::to_chars round to 15 significant digits in scientific form, then
 * lays out the digits as fixed or E notation. TryStrToFloat checks the shape of the text by hand
 * and rebuilds it in a form std::from_chars accepts. TryStrToInt accumulates decimal or
 * hexadecimal digits itself. The throwing variants wrap the Try ones and raise EConvertError.
 */
#include "platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Exception.h"

namespace platform {

namespace {

constexpr int kSignificantDigits = 15;
// Values below 0.0001 (a decimal point position below -3) switch to scientific notation.
constexpr int kLowestFixedPoint = -3;

// Only the space counts as a blank, so a tab or line break anywhere makes a parse fail.
bool IsBlank(char c) {
  return c == ' ';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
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

}  // namespace

std::string FloatToStr(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  // Scientific notation with 14 decimals gives exactly 15 significant digits, rounded by to_chars;
  // for example 1234.5 becomes "1.23450000000000e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           kSignificantDigits - 1);
  std::string_view text(buf, res.ptr - buf);  // "d.dddddddddddddde+XX"
  size_t e = text.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view expText = text.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  // For 1234.5 the exponent 3 gives point 4, that is, four integral digits.
  int point = exponent + 1;  // value = 0.digits x 10^point

  std::string out = value < 0 ? "-" : "";
  // 1E-5 has exponent -5 and point -4, which is below -3, so the digits "1" are written as "1E-5".
  if (point > kSignificantDigits || point < kLowestFixedPoint) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(point - 1);
  } else if (point <= 0) {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    size_t integral = static_cast<size_t>(point);
    // Fewer digits than integral places are padded with zeros: 1500 has digits "15" and point 4,
    // giving "1500".
    if (digits.size() <= integral) {
      out += digits;
      out.append(integral - digits.size(), '0');
    } else {
      out.append(digits, 0, integral);
      out += decimalSeparator;
      out.append(digits, integral, std::string::npos);
    }
  }
  return out;
}

bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator) {
  text = TrimBlanks(text);
  // The text is rebuilt for from_chars, which takes no leading '+' and only '.' as the separator.
  std::string normal;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal += '-';
    ++i;
  }
  int mantissaDigits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    normal += text[i++];
    ++mantissaDigits;
  }
  if (i < text.size() && text[i] == decimalSeparator) {
    normal += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      normal += text[i++];
      ++mantissaDigits;
    }
  }
  // At least one mantissa digit is needed in total, so "." and "-" alone fail.
  if (mantissaDigits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    int expDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
      normal += text[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  // Any leftover character, such as a second separator or a trailing letter, fails.
  if (i != text.size()) return false;
  double v = 0;
  auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  // On failure value keeps what it held; it is assigned only on success.
  if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text, char decimalSeparator) {
  double v = 0;
  if (!TryStrToFloat(text, v, decimalSeparator))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

// Only leading blanks are skipped, so "12 " fails on the blank.
bool TryStrToInt(std::string_view text, int32_t& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // A lone sign or prefix, such as "-" or "$", fails.
  if (text.empty()) return false;
  // Accumulate the magnitude in 64 bits: the limit allows -2147483648.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (char c : text) {
    int d = base == 16 ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * base + d;
    if (magnitude > limit) return false;
  }
  // For "-2147483648" the magnitude 2^31 negates to exactly the int32 minimum.
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

}  // namespace platform
