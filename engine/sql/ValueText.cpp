/*
 * Converts between column values and their texts with a fixed "." separator, raising EMiraError on
 * bad input. It also copies texts into and out of fixed-width, zero-padded byte slots.
 */
#include "engine/sql/ValueText.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/sql/MiraError.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

namespace value_text {

std::string FromFloat(double value) {
  return platform::FloatToStr(value, kDecimalSeparator);
}

double ToFloat(const std::string& text) {
  if (text.empty()) return 0;
  double v = 0;
  if (!platform::TryStrToFloat(text, v, kDecimalSeparator))
    throw EMiraError(Format("Invalid floating point value %s", {text}));
  return v;
}

int32_t ToInteger(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  bool digits = !t.empty();
  for (size_t i = 0; i < t.size(); ++i) {
    // A sign counts only in front of at least one digit, so "+" or "-" alone fails. " -12 " trims
    // to "-12" and passes, and TryStrToInt then decides whether the value fits.
    const bool sign = i == 0 && (t[i] == '+' || t[i] == '-') && t.size() > 1;
    if (!sign && !std::isdigit(static_cast<unsigned char>(t[i]))) digits = false;
  }
  int32_t v = 0;
  if (!digits || !platform::TryStrToInt(t, v))
    throw EMiraError(Format("Invalid integer value %s", {text}));
  return v;
}

bool ToBoolean(const std::string& text) {
  auto prefixOf = [&](const char* word) {
    // A text longer than the word is never its prefix. Because "FALSE" is tested first, "" and "f"
    // are false, "tr" is true, and "yes" raises.
    if (text.size() > std::strlen(word)) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
  };
  if (prefixOf("FALSE")) return false;  // the empty text included
  if (prefixOf("TRUE")) return true;
  throw EMiraError(Format("Invalid boolean value %s", {text}));
}

const char* FromBoolean(bool value) {
  return value ? "T" : "F";
}

int32_t RoundToInteger(double value) {
  const double r = std::nearbyint(value);  // the default rounding mode: halves to even
  // The test is written negated so that NaN, for which both comparisons are false, is rejected
  // too.
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw EMiraError(Format("Invalid integer value %s", {FromFloat(value)}));
  return static_cast<int32_t>(r);
}

std::string ReadSlotText(const uint8_t* slot, size_t width) {
  const void* zero = std::memchr(slot, 0, width);
  size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - slot) : width;
  return std::string(reinterpret_cast<const char*>(slot), length);
}

void WriteSlotText(uint8_t* slot, size_t width, std::string_view text) {
  size_t length = text.find('\0');
  if (length == std::string_view::npos) length = text.size();
  length = std::min(length, width);
  std::memcpy(slot, text.data(), length);
  // Zero-fills whatever the text leaves of the slot. When the text fills the slot, width - length
  // is 0 and nothing is written.
  std::memset(slot + length, 0, width - length);
}

}  // namespace value_text
