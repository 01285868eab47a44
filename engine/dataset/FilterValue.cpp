/*
 * Implements the filter operand variant. Each factory sets the kind tag and one payload field.
 * AsText, AsBoolean and AsFloat convert between kinds the way run-time variants do, and
 * CompareFilterValues orders two values for the filter engine. A conversion that cannot succeed
 * goes through ConversionFailed, which names both kinds with KindName. A text met with another
 * kind is first read as that kind by TextAsKind, so text order is used only when both sides are
 * strings.
 */
#include "engine/dataset/FilterValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/dataset/DateTimeText.h"

namespace {

// Three-way sign without subtraction, so it cannot overflow or round. A NaN on either side gives
// 0, because both tests are false.
int Sign(double a, double b) {
  return (a > b) - (a < b);
}

// Never returns. AsBoolean and AsFloat end on this call after their switch breaks out, so they
// need no return value after it.
[[noreturn]] void ConversionFailed(TFilterValue::TKind from, TFilterValue::TKind to) {
  throw EVariantError(std::string("Could not convert variant of type (") +
                      TFilterValue::KindName(from) + ") into type (" + TFilterValue::KindName(to) +
                      ")");
}

// Strips only spaces and tabs. The view points into s, so s must outlive it.
std::string_view Trimmed(const std::string& s) {
  std::string_view v(s);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Succeeds only when the whole trimmed text is one finite number. A leading '+' is dropped because
// from_chars does not accept one. Unread text makes it fail: ' 12.5 ' gives 12.5, while '12abc'
// fails. from_chars also reads 'inf' and 'nan', but isfinite rejects them.
bool TextToNumber(const std::string& s, double& value) {
  std::string_view v = Trimmed(s);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && end == v.data() + v.size() && std::isfinite(value);
}

// Compares with bit 0x20 set on both sides. Here b is always an all-letter word, so only the two
// cases of each letter can match.
bool EqualsIgnoringCase(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// A text met with a value of another kind takes that kind's reading of it.
double TextAsKind(const TFilterValue& text, TFilterValue::TKind kind) {
  // A text holding only a time becomes a fraction of a day: 43,200,000 ms gives 0.5. A text with a
  // date is encoded in full. A text that does not parse as a date-time falls through to the number
  // reading below.
  if (kind == TFilterValue::TKind::DateTime) {
    std::string s = text.AsText();
    if (auto dt = ParseDateTimeText(s)) {
      const DateTimeParts& p = dt->Parts;
      if (!dt->HasDate) return TimeOfDayMs(p) / 86400000.0;
      return EncodeDateTime(p);
    }
  }
  // A Boolean side compares the text's AsBoolean as 1 or 0, the same values AsFloat gives a
  // Boolean.
  if (kind == TFilterValue::TKind::Boolean) return text.AsBoolean() ? 1 : 0;
  double value;
  if (!TextToNumber(text.AsText(), value)) ConversionFailed(TFilterValue::TKind::String, kind);
  return value;
}

}  // namespace

TFilterValue TFilterValue::Null() {
  TFilterValue v;
  v.FKind = TKind::Null;
  return v;
}

TFilterValue TFilterValue::FromBoolean(bool value) {
  TFilterValue v;
  v.FKind = TKind::Boolean;
  v.FBoolean = value;
  return v;
}

TFilterValue TFilterValue::FromInteger(int64_t value) {
  TFilterValue v;
  v.FKind = TKind::Integer;
  v.FInteger = value;
  return v;
}

TFilterValue TFilterValue::FromFloat(double value) {
  TFilterValue v;
  v.FKind = TKind::Float;
  v.FFloat = value;
  return v;
}

TFilterValue TFilterValue::FromCurrency(int64_t scaledValue) {
  TFilterValue v;
  v.FKind = TKind::Currency;
  v.FInteger = scaledValue;
  return v;
}

TFilterValue TFilterValue::FromDateTime(double value) {
  TFilterValue v;
  v.FKind = TKind::DateTime;
  v.FFloat = value;
  return v;
}

TFilterValue TFilterValue::FromString(std::string value) {
  TFilterValue v;
  v.FKind = TKind::String;
  v.FString = std::move(value);
  return v;
}

const char* TFilterValue::KindName(TKind kind) {
  switch (kind) {
    case TKind::Unassigned:
      return "Empty";
    case TKind::Null:
      return "Null";
    case TKind::Boolean:
      return "Boolean";
    case TKind::Integer:
      return "Integer";
    case TKind::Float:
      return "Double";
    case TKind::Currency:
      return "Currency";
    case TKind::DateTime:
      return "Date";
    case TKind::String:
      return "String";
  }
  return "";
}

std::string TFilterValue::AsText() const {
  switch (FKind) {
    case TKind::Unassigned:
    case TKind::Null:
      return "";
    case TKind::Boolean:
      return FBoolean ? "True" : "False";
    case TKind::Integer:
      return std::to_string(FInteger);
    case TKind::Float: {
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, FFloat);
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    case TKind::Currency: {
      // The magnitude is taken in unsigned arithmetic so the most negative scaled value still
      // negates. For example, 10500 gives whole 1 and fraction 500. Adding the scale gives
      // '10500', and dropping its first digit keeps the leading zero as '0500'. Trailing zeros
      // then go, and the text is '1.05'.
      uint64_t magnitude = FInteger < 0 ? 0 - static_cast<uint64_t>(FInteger) : FInteger;
      std::string s = std::to_string(magnitude / CurrencyScale);
      if (uint64_t fraction = magnitude % CurrencyScale) {
        std::string digits = std::to_string(fraction + CurrencyScale).substr(1);
        while (digits.back() == '0') digits.pop_back();
        s += "." + digits;
      }
      return FInteger < 0 ? "-" + s : s;
    }
    case TKind::DateTime: {
      // A whole number prints as a date alone, and a zero whole part as a time alone, so 0.5
      // prints only as a time. Non-finite values print as empty text.
      if (!std::isfinite(FFloat)) return "";
      double whole;
      double fraction = std::modf(FFloat, &whole);
      if (fraction == 0) return DateToStr(FFloat);
      if (whole == 0) return TimeToStr(FFloat);
      return DateTimeToStr(FFloat);
    }
    case TKind::String:
      return FString;
  }
  return "";
}

bool TFilterValue::AsBoolean() const {
  switch (FKind) {
    case TKind::Boolean:
      return FBoolean;
    case TKind::Integer:
    case TKind::Currency:
      return FInteger != 0;
    case TKind::Float:
    case TKind::DateTime:
      return FFloat != 0;
    case TKind::String: {
      // The trimmed text is tried as 'true' or 'false' in any case, then as a number that is true
      // unless zero. Anything else reaches the conversion error.
      std::string_view v = Trimmed(FString);
      if (EqualsIgnoringCase(v, "true")) return true;
      if (EqualsIgnoringCase(v, "false")) return false;
      double number;
      if (TextToNumber(FString, number)) return number != 0;
      break;
    }
    case TKind::Unassigned:
    case TKind::Null:
      break;
  }
  ConversionFailed(FKind, TKind::Boolean);
}

double TFilterValue::AsFloat() const {
  switch (FKind) {
    case TKind::Boolean:
      return FBoolean ? 1 : 0;
    case TKind::Integer:
      return static_cast<double>(FInteger);
    case TKind::Currency:
      // Scaled integer back to units: 12345 gives 1.2345.
      return static_cast<double>(FInteger) / CurrencyScale;
    case TKind::Float:
    case TKind::DateTime:
      return FFloat;
    case TKind::String: {
      double number;
      if (TextToNumber(FString, number)) return number;
      break;
    }
    case TKind::Unassigned:
    case TKind::Null:
      break;
  }
  ConversionFailed(FKind, TKind::Float);
}

bool TFilterValue::operator==(const TFilterValue& other) const {
  if (FKind != other.FKind) return false;
  switch (FKind) {
    case TKind::Unassigned:
    case TKind::Null:
      return true;
    case TKind::Boolean:
      return FBoolean == other.FBoolean;
    case TKind::Integer:
    case TKind::Currency:
      return FInteger == other.FInteger;
    case TKind::Float:
    case TKind::DateTime:
      // Compares bits, so a NaN equals an identical NaN, while 0.0 and -0.0 differ.
      return std::memcmp(&FFloat, &other.FFloat, sizeof FFloat) == 0;
    case TKind::String:
      return FString == other.FString;
  }
  return false;
}

int CompareFilterValues(const TFilterValue& L, const TFilterValue& R) {
  using K = TFilterValue::TKind;
  if (L.IsUnassigned() || R.IsUnassigned()) throw EVariantError("Invalid variant operation");
  // Null sorts first: Null against a value gives 0 - 1 = -1, and two Nulls give 0.
  if (L.IsNull() || R.IsNull()) return static_cast<int>(R.IsNull()) - L.IsNull();
  if (L.IsString() && R.IsString()) {
    int c = L.AsText().compare(R.AsText());
    return (c > 0) - (c < 0);
  }
  // The text takes the other operand's kind: '10' against Integer 9 compares 10 with 9 and gives
  // 1. A failed reading raises instead of comparing.
  if (L.IsString()) return Sign(TextAsKind(L, R.Kind()), R.AsFloat());
  if (R.IsString()) return Sign(L.AsFloat(), TextAsKind(R, L.Kind()));
  // Same-kind integers compare exactly; a double would merge values beyond 2^53.
  if (L.Kind() == R.Kind() && (L.Kind() == K::Integer || L.Kind() == K::Currency))
    return (L.FInteger > R.FInteger) - (L.FInteger < R.FInteger);
  // Mixed kinds meet as doubles: Integer 1 against Currency scaled 10000 compares 1.0 with 1.0 and
  // gives 0.
  return Sign(L.AsFloat(), R.AsFloat());
}
