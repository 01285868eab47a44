/*
 * Implements Format and the fixed-point helpers. Formatter walks the format text once, copying
 * literal runs, turning "%%" into "%" and passing each placeholder to Placeholder, which reads the
 * flag, width and precision, takes the next argument, converts it and pads the result with spaces.
 * Floating-point conversions go through Decimal: ToDecimal captures 15 significant digits, RoundAt
 * or CutAt trims them on the decimal value, and FixedText, ScientificText or GeneralText lays them
 * out, so rounding depends neither on the binary value nor on a locale. Arguments left over after
 * the last placeholder are not checked.
 */
#include "platform/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/Exception.h"

namespace {

// Floating-point texts never show more than this many decimals or significant digits.
constexpr int MaxFloatDigits = 18;
// The digits a double is read with before any rounding, so that 1.15 is seen as 1.15.
constexpr int SignificantDigits = 15;
// Decimals of "%f" and "%n" when the placeholder gives no precision.
constexpr int DefaultFixedDecimals = 2;
// Exponents are written with at least this many digits, so 5 becomes "E+005".
constexpr int MinExponentDigits = 3;
// A width or precision above this is refused like a malformed placeholder: the texts come
// from users (SQL FORMAT), and "%*d" with 2147483647 would ask for gigabytes of padding.
constexpr int MaxPadding = 1 << 20;

// Every parse or kind error ends here, and the message quotes the whole format text.
[[noreturn]] void Invalid(std::string_view fmt) {
  throw Exception("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// A non-negative decimal magnitude: 0.Digits x 10^Point. Digits has no trailing zeros and
// is empty exactly when the value is zero.
struct Decimal {
  bool Negative = false;
  std::string Digits;
  int Point = 0;
};

void StripTrailingZeros(Decimal& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  if (d.Digits.empty()) d.Point = 0;
}

// Captures |value| through to_chars with 15 significant digits: 1234.5 gives
// "1.23450000000000e+03", Digits "123450000000000" and exponent 3, so Point is 4, and the zeros
// are then stripped to "12345". The sign comes from signbit, so -0.0 is marked negative, but its
// empty Digits keep SignOf from writing a minus.
Decimal ToDecimal(double value) {
  Decimal d;
  d.Negative = std::signbit(value);
  if (value == 0) return d;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           SignificantDigits - 1);
  std::string_view text(buf, res.ptr - buf);  // "d.ddddddddddddddde+XX"
  size_t e = text.find('e');
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.Digits += text[i];
  size_t expStart = e + 1;
  // to_chars writes "e+03" or "e-05"; from_chars accepts a leading minus but not a plus, so the
  // plus is skipped.
  if (text[expStart] == '+') ++expStart;
  int exponent = 0;
  std::from_chars(text.data() + expStart, text.data() + text.size(), exponent);
  d.Point = exponent + 1;
  StripTrailingZeros(d);
  return d;
}

// Keeps the first `keep` digits, rounding the rest half away from zero.
void RoundAt(Decimal& d, int keep) {
  if (d.Digits.empty() || keep >= static_cast<int>(d.Digits.size())) return;
  // Here the rounding digit would come before the first significant one and is an implicit zero,
  // so the value becomes zero; with keep equal to 0 the first digit still decides, e.g. 0.5 with
  // no decimals (Point 0, keep 0) becomes "1" with Point 1.
  if (keep < 0) {
    d.Digits.clear();
    d.Point = 0;
    return;
  }
  bool roundUp = d.Digits[keep] >= '5';
  d.Digits.resize(keep);
  if (roundUp) {
    // A carry through all nines adds a leading 1 and moves the point: 9.99 to one decimal keeps
    // "99" of "999", both turn to 0, and "1" with Point 2 is written as "10.0".
    int i = keep - 1;
    while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
    if (i >= 0) {
      ++d.Digits[i];
    } else {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Point;
    }
  }
  StripTrailingZeros(d);
}

char DigitAt(const Decimal& d, int index) {
  // Positions outside Digits read as '0', supplying both the zeros between the point and the first
  // digit and the padding after the last one.
  return index >= 0 && index < static_cast<int>(d.Digits.size()) ? d.Digits[index] : '0';
}

std::string SignOf(const Decimal& d) {
  // A value that rounded to nothing loses its sign, so -0.001 with two decimals gives "0.00".
  return d.Negative && !d.Digits.empty() ? "-" : "";
}

// Keeps the first `keep` digits and drops the rest.
void CutAt(Decimal& d, int keep) {
  if (d.Digits.empty() || keep >= static_cast<int>(d.Digits.size())) return;
  if (keep < 0) keep = 0;
  d.Digits.resize(keep);
  StripTrailingZeros(d);
}

std::string FixedText(double value, int decimals, bool thousands, bool truncate = false) {
  Decimal d = ToDecimal(value);
  if (truncate) {
    // keep is counted from the first significant digit, so Point + decimals keeps exactly the
    // digits up to the last decimal.
    CutAt(d, d.Point + decimals);
  } else {
    RoundAt(d, d.Point + decimals);
  }
  std::string integer;
  if (d.Point <= 0) {
    integer = "0";
  } else {
    for (int i = 0; i < d.Point; ++i) integer += DigitAt(d, i);
  }
  if (thousands) {
    // Commas go in from the right every three digits: "1234567" gets one at 4, then at 1, giving
    // "1,234,567"; the separator here is always ','.
    for (int i = static_cast<int>(integer.size()) - 3; i > 0; i -= 3) integer.insert(i, ",");
  }
  std::string result = SignOf(d) + integer;
  if (decimals > 0) {
    result += '.';
    // With 0.05 (Digits "5", Point -1) and three decimals this reads positions -1, 0 and 1, giving
    // ".050".
    for (int k = 0; k < decimals; ++k) result += DigitAt(d, d.Point + k);
  }
  return result;
}

std::string ExponentPart(int exponent) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < MinExponentDigits) digits.insert(0, MinExponentDigits - digits.size(), '0');
  return std::string("E") + (exponent < 0 ? '-' : '+') + digits;
}

// d.ddd...E+ddd with `precision` significant digits.
std::string ScientificText(double value, int precision) {
  Decimal d = ToDecimal(value);
  // Digits past the 15 captured read as zeros, so "%.18e" pads with zeros; zero itself falls back
  // to exponent 0.
  RoundAt(d, precision);
  std::string result = SignOf(d);
  result += DigitAt(d, 0);
  if (precision > 1) {
    result += '.';
    for (int i = 1; i < precision; ++i) result += DigitAt(d, i);
  }
  return result + ExponentPart(d.Digits.empty() ? 0 : d.Point - 1);
}

// The shortest of fixed and scientific form, trailing zeros dropped.
std::string GeneralText(double value, int precision) {
  Decimal d = ToDecimal(value);
  RoundAt(d, precision);
  if (d.Digits.empty()) return "0";
  int size = static_cast<int>(d.Digits.size());
  int exponent = d.Point - 1;
  std::string result = SignOf(d);
  // Fixed form when the integer part fits in precision digits and the exponent is at least -5:
  // 0.0001 gives "0.0001", while 1E20 at precision 15 (Point 21) gives "1E+020" and 0.000001 gives
  // "1E-006".
  if (d.Point <= precision && exponent >= -5) {
    if (d.Point <= 0) {
      result += "0." + std::string(-d.Point, '0') + d.Digits;
    } else {
      for (int i = 0; i < d.Point; ++i) result += DigitAt(d, i);
      if (size > d.Point) result += "." + d.Digits.substr(d.Point);
    }
    return result;
  }
  result += d.Digits[0];
  if (size > 1) result += "." + d.Digits.substr(1);
  return result + ExponentPart(exponent);
}

// NaN and infinities are written alike by every floating-point type.
bool SpecialFloatText(double value, std::string& text) {
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
  } else {
    return false;
  }
  return true;
}

template <typename T>
std::string NumberText(T value, int base) {
  // 72 bytes hold 64 binary digits and a sign; hex letters are raised so that %x and %X print
  // alike.
  char buf[72];
  auto res = std::to_chars(buf, buf + sizeof buf, value, base);
  std::string text(buf, res.ptr);
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Negative values fitting 32 bits show their 32-bit two's complement, as an Integer
// argument does in the class library; wider ones their 64-bit form.
uint64_t UnsignedView(const FormatArg& arg) {
  // An Int of -1 gives FFFFFFFF for %x and 4294967295 for %u, while -4294967296 gives
  // FFFFFFFF00000000.
  if (arg.GetKind() == FormatArg::Kind::Int) {
    int64_t v = arg.AsInt();
    if (v < 0 && v >= std::numeric_limits<int32_t>::min())
      return static_cast<uint32_t>(static_cast<int32_t>(v));
  }
  return arg.AsUInt();
}

bool IsInteger(const FormatArg& arg) {
  return arg.GetKind() == FormatArg::Kind::Int || arg.GetKind() == FormatArg::Kind::UInt;
}

std::string ZeroPadded(std::string digits, int precision) {
  bool negative = !digits.empty() && digits[0] == '-';
  size_t count = digits.size() - (negative ? 1 : 0);
  // Precision is a minimum digit count not counting the sign: "-5" with precision 3 becomes
  // "-005".
  if (precision > 0 && count < static_cast<size_t>(precision))
    digits.insert(negative ? 1 : 0, static_cast<size_t>(precision) - count, '0');
  return digits;
}

class Formatter {
 public:
  Formatter(std::string_view fmt, std::span<const FormatArg> args)
      : FFmt(fmt), FArgs(args), FNext(args.begin()) {}

  std::string Run() {
    std::string out;
    size_t i = 0;
    while (i < FFmt.size()) {
      size_t percent = FFmt.find('%', i);
      if (percent == std::string_view::npos) {
        out.append(FFmt.substr(i));
        break;
      }
      out.append(FFmt.substr(i, percent - i));
      i = percent + 1;
      if (i < FFmt.size() && FFmt[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // A lone '%' at the very end reaches Placeholder with nothing left and is refused there.
      out += Placeholder(i);
    }
    return out;
  }

 private:
  const FormatArg& NextArg() {
    if (FNext == FArgs.end()) Invalid(FFmt);
    return *FNext++;
  }

  // A decimal number or "*" (taken from the arguments); -1 when neither is there.
  int Count(size_t& i) {
    // A star argument must be an integer; a negative one counts as 0 and a huge one is clamped to
    // int range, where Placeholder then refuses it against MaxPadding.
    if (i < FFmt.size() && FFmt[i] == '*') {
      ++i;
      const FormatArg& arg = NextArg();
      if (!IsInteger(arg)) Invalid(FFmt);
      int64_t v = arg.AsInt();
      return v < 0 ? 0 : static_cast<int>(std::min<int64_t>(v, std::numeric_limits<int>::max()));
    }
    if (i >= FFmt.size() || FFmt[i] < '0' || FFmt[i] > '9') return -1;
    int64_t v = 0;
    while (i < FFmt.size() && FFmt[i] >= '0' && FFmt[i] <= '9') {
      v = v * 10 + (FFmt[i++] - '0');
      // Checked after every digit, so v stays far inside int64.
      if (v > std::numeric_limits<int>::max()) Invalid(FFmt);
    }
    return static_cast<int>(v);
  }

  std::string Placeholder(size_t& i) {
    bool left = false;
    if (i < FFmt.size() && FFmt[i] == '-') {
      left = true;
      ++i;
    }
    int width = Count(i);
    int precision = -1;
    if (i < FFmt.size() && FFmt[i] == '.') {
      ++i;
      precision = Count(i);
      // A point with no number after it means precision 0, so "%.f" shows no decimals.
      if (precision < 0) precision = 0;
    }
    if (i >= FFmt.size() || width > MaxPadding || precision > MaxPadding) Invalid(FFmt);
    char type = FFmt[i++];
    if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
    std::string text = Convert(type, precision, NextArg());
    // Width is only a minimum: longer text is never cut, and the spaces go left or, with '-',
    // right.
    if (width > 0 && text.size() < static_cast<size_t>(width)) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    return text;
  }

  std::string Convert(char type, int precision, const FormatArg& arg) {
    switch (type) {
      case 'd':
        if (!IsInteger(arg)) break;
        // Unsigned arguments stay unsigned, so values above the int64 range print as themselves.
        return ZeroPadded(arg.GetKind() == FormatArg::Kind::UInt ? NumberText(arg.AsUInt(), 10)
                                                                 : NumberText(arg.AsInt(), 10),
                          precision);
      case 'u':
        if (!IsInteger(arg)) break;
        return ZeroPadded(NumberText(UnsignedView(arg), 10), precision);
      case 'x':
        if (!IsInteger(arg)) break;
        return ZeroPadded(NumberText(UnsignedView(arg), 16), precision);
      case 's': {
        if (arg.GetKind() != FormatArg::Kind::Str) break;
        std::string_view s = arg.AsStr();
        // Precision cuts a string to at most that many bytes.
        if (precision >= 0 && s.size() > static_cast<size_t>(precision)) s = s.substr(0, precision);
        return std::string(s);
      }
      case 'f':
      case 'n':
      case 'e':
      case 'g': {
        if (arg.GetKind() != FormatArg::Kind::Float) break;
        std::string special;
        // NaN and infinities ignore the precision but are still padded to the width.
        if (SpecialFloatText(arg.AsFloat(), special)) return special;
        if (type == 'e')
          return ScientificText(arg.AsFloat(), ClampDigits(precision, SignificantDigits, 1));
        if (type == 'g')
          return GeneralText(arg.AsFloat(), ClampDigits(precision, SignificantDigits, 1));
        return FixedText(arg.AsFloat(), ClampDigits(precision, DefaultFixedDecimals, 0),
                         type == 'n');
      }
      default:
        break;
    }
    Invalid(FFmt);
  }

  static int ClampDigits(int precision, int fallback, int minimum) {
    if (precision < 0) return fallback;
    if (precision < minimum) return minimum;
    return precision > MaxFloatDigits ? MaxFloatDigits : precision;
  }

  // The format text and arguments are borrowed for one call; FNext advances once per star and once
  // per placeholder.
  std::string_view FFmt;
  std::span<const FormatArg> FArgs;
  std::span<const FormatArg>::iterator FNext;
};

}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return Formatter(fmt, std::span<const FormatArg>(args.begin(), args.size())).Run();
}

std::string Format(std::string_view fmt, std::span<const FormatArg> args) {
  return Formatter(fmt, args).Run();
}

std::string FloatToFixed(double value, int decimals) {
  std::string special;
  if (SpecialFloatText(value, special)) return special;
  if (decimals < 0) decimals = 0;
  if (decimals > MaxFloatDigits) decimals = MaxFloatDigits;
  return FixedText(value, decimals, false);
}

std::string FloatToFixedTruncated(double value, int decimals) {
  std::string special;
  if (SpecialFloatText(value, special)) return special;
  if (decimals < 0) decimals = 0;
  if (decimals > MaxFloatDigits) decimals = MaxFloatDigits;
  // Cutting keeps Point + decimals digits: 1.29 to one decimal keeps "12" of "129" and gives
  // "1.2", -1.29 gives "-1.2".
  return FixedText(value, decimals, false, true);
}
