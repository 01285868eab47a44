/*
 * Turns parameter values into literal texts for the canonical expression. It first chooses a form
 * (string, number, date or boolean) from the declared data type, or from the Variant's kind when
 * the type is unknown. It then renders the value along that form's path. Numeric output always
 * goes through SqlNumberText, so the decimal separator and the exponent match what the scanners
 * read. A string value in a number form must parse completely as a number.
 */
#include "engine/sql/grammar/SqlParamText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/sql/SqlLiteral.h"
#include "platform/Convert.h"

namespace {

enum class TParamForm { String, Number, Date, Boolean };

// Types not listed here fall to String, so their values are quoted.
TParamForm FormOfType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
      return TParamForm::Number;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return TParamForm::Date;
    case ftBoolean:
      return TParamForm::Boolean;
    default:
      return TParamForm::String;
  }
}

TParamForm FormOfValue(const Variant& value) {
  switch (value.VarType()) {
    case varInteger:
    case varDouble:
      return TParamForm::Number;
    case varDate:
      return TParamForm::Date;
    case varBoolean:
      return TParamForm::Boolean;
    default:
      return TParamForm::String;
  }
}

// A number given as text, with "," or "." as decimal separator; anything else is refused
// rather than spliced.
std::string NumberFromText(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::string number(t);
  for (char& c : number)
    if (c == ',') c = '.';
  // from_chars rejects a leading '+', so it is removed first; " 3,5 " becomes "3.5" and then reads
  // as 3.5.
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  double value = 0;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  // Empty text, trailing characters, an out-of-range value and "inf" or "nan" (which parse but are
  // not finite) all raise instead of being spliced.
  if (number.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    throw EVariantError("Could not convert variant of type (String) into type (Double)");
  return SqlNumberText(value);
}

}  // namespace

std::string SqlNumberText(double value) {
  std::string text = FloatToStr(value);
  for (char& c : text)
    if (c == FormatSettings().DecimalSeparator || c == ',') c = '.';
  const size_t e = text.find('E');
  if (e == std::string::npos) return text;
  // d[.ddd]E<n> = 0.dddd x 10^(n+1)
  const bool negative = text[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  // strtol reads the exponent's own sign; "-2.5E-7" gives the digits "25" and the exponent -6, so
  // the result is "-.25e-6".
  const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10) + 1;
  return std::string(negative ? "-" : "") + "." + digits + "e" + (exponent < 0 ? "-" : "+") +
         std::to_string(exponent < 0 ? -exponent : exponent);
}

std::string SqlParamText(const TSqlParamValue& param) {
  const Variant& value = param.Value;
  const TParamForm form =
      param.DataType == ftUnknown ? FormOfValue(value) : FormOfType(param.DataType);
  // A null takes no form-specific path: only a string form gets the quoted empty literal.
  if (value.IsNull()) return form == TParamForm::String ? QuoteSqlString("") : std::string();
  switch (form) {
    case TParamForm::Number:
      // A Number-form parameter can still hold an integer, boolean or string Variant, and each
      // gets its own rendering before the float fallback.
      if (value.VarType() == varInteger) return std::to_string(value.AsInteger());
      if (value.VarType() == varBoolean) return value.AsBoolean() ? "True" : "False";
      if (value.VarType() == varString) return NumberFromText(value.AsString());
      return SqlNumberText(value.AsFloat());
    case TParamForm::Date:
      return SqlNumberText(value.AsDateTime());
    case TParamForm::Boolean:
      return value.AsBoolean() ? "True" : "False";
    case TParamForm::String:
      break;
  }
  return QuoteSqlString(value.AsString());
}
