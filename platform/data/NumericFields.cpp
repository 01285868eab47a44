/*
 * Integer and float fields. Each integer kind is a TIntegerField whose DataType picks the stored
 * width (16-bit signed, 16-bit unsigned, 64-bit, or 32-bit otherwise) and whose constructor sets
 * the matching type range. Floats cross into integers through std::nearbyint, which under the
 * default rounding mode rounds half to even, with a check below 2^63 before the cast. Text setters
 * clear the field on blank text and raise DatabaseError on text that does not parse. GetText
 * chooses between DisplayFormat and EditFormat.
 */
#include "platform/data/NumericFields.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/Convert.h"
#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

namespace {

// Doubles at or beyond 2^63 do not fit an int64_t.
constexpr double TwoTo63 = 9223372036854775808.0;
constexpr const char* CurrencyFormat = "#,##0.00";

// Empty text counts as blank, as does text of spaces and tabs only.
bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

TIntegerField::TIntegerField(std::string fieldName)
    : TIntegerField(ftInteger, std::move(fieldName), INT32_MIN, INT32_MAX) {}

TIntegerField::TIntegerField(TFieldType type, std::string fieldName, int64_t typeMin,
                             int64_t typeMax)
    : TNumericField(type, std::move(fieldName), 0), FTypeMin(typeMin), FTypeMax(typeMax) {}

// A null field reads as 0; ftInteger and ftAutoInc take the 32-bit default.
int64_t TIntegerField::AsInteger() const {
  switch (DataType()) {
    case ftSmallint: {
      int16_t v = 0;
      return GetData(&v) ? v : 0;
    }
    case ftWord: {
      uint16_t v = 0;
      return GetData(&v) ? v : 0;
    }
    case ftLargeint: {
      int64_t v = 0;
      return GetData(&v) ? v : 0;
    }
    default: {
      int32_t v = 0;
      return GetData(&v) ? v : 0;
    }
  }
}

void TIntegerField::SetAsInteger(int64_t value) {
  int64_t min = FTypeMin;
  int64_t max = FTypeMax;
  // Both limits zero means none; otherwise they narrow the type range. A TSmallintField with
  // MinValue 0 and MaxValue 100000 accepts 0..32767.
  if (MinValue != 0 || MaxValue != 0) {
    min = std::max(min, MinValue);
    max = std::min(max, MaxValue);
  }
  if (value < min || value > max)
    RangeError(std::to_string(value), std::to_string(min), std::to_string(max));
  // The range check above keeps each narrowing cast from truncating.
  switch (DataType()) {
    case ftSmallint: {
      const auto v = static_cast<int16_t>(value);
      SetData(&v);
      break;
    }
    case ftWord: {
      const auto v = static_cast<uint16_t>(value);
      SetData(&v);
      break;
    }
    case ftLargeint:
      SetData(&value);
      break;
    default: {
      const auto v = static_cast<int32_t>(value);
      SetData(&v);
    }
  }
}

double TIntegerField::AsFloat() const {
  return static_cast<double>(AsInteger());
}

void TIntegerField::SetAsFloat(double value) {
  const double rounded = std::nearbyint(value);
  // Written as a negation so that NaN, for which every comparison is false, is refused too. 2.5
  // stores 2 and 3.5 stores 4, and SetAsInteger then applies the field's own range.
  if (!(rounded >= -TwoTo63 && rounded < TwoTo63))
    RangeError(FloatToStr(value), std::to_string(FTypeMin), std::to_string(FTypeMax));
  SetAsInteger(static_cast<int64_t>(rounded));
}

std::string TIntegerField::AsString() const {
  if (IsNull()) return "";
  return std::to_string(AsInteger());
}

void TIntegerField::SetAsString(const std::string& value) {
  if (Blank(value)) {
    Clear();
    return;
  }
  int64_t v = 0;
  if (!TryStrToInt64(value, v)) DatabaseError(Format(SInvalidIntegerValue, {value, DisplayName()}));
  SetAsInteger(v);
}

std::string TIntegerField::GetText(bool displayText) const {
  if (IsNull()) return "";
  // Display text uses DisplayFormat; edit text uses EditFormat, falling back to DisplayFormat
  // while it is empty.
  const std::string& format = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  if (format.empty()) return std::to_string(AsInteger());
  return FormatFloat(format, AsFloat());
}

TSmallintField::TSmallintField(std::string fieldName)
    : TIntegerField(ftSmallint, std::move(fieldName), INT16_MIN, INT16_MAX) {}

TWordField::TWordField(std::string fieldName)
    : TIntegerField(ftWord, std::move(fieldName), 0, UINT16_MAX) {}

TAutoIncField::TAutoIncField(std::string fieldName)
    : TIntegerField(ftAutoInc, std::move(fieldName), INT32_MIN, INT32_MAX) {}

TLargeintField::TLargeintField(std::string fieldName)
    : TIntegerField(ftLargeint, std::move(fieldName), INT64_MIN, INT64_MAX) {}

TFloatField::TFloatField(std::string fieldName, TFieldType type)
    : TNumericField(type, std::move(fieldName), 0) {}

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double value) {
  // Non-finite values are refused first, since NaN would pass the range comparisons below.
  if (!std::isfinite(value))
    DatabaseError(Format(SInvalidFloatValue, {FloatToStr(value), DisplayName()}));
  if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
    RangeError(FloatToStr(value), FloatToStr(MinValue), FloatToStr(MaxValue));
  SetData(&value);
}

int64_t TFloatField::AsInteger() const {
  const double rounded = std::nearbyint(AsFloat());
  if (!(rounded >= -TwoTo63 && rounded < TwoTo63))
    RangeError(FloatToStr(AsFloat()), std::to_string(INT64_MIN), std::to_string(INT64_MAX));
  return static_cast<int64_t>(rounded);
}

// Goes through SetAsFloat, so the finite and range checks apply.
void TFloatField::SetAsInteger(int64_t value) {
  SetAsFloat(static_cast<double>(value));
}

std::string TFloatField::AsString() const {
  if (IsNull()) return "";
  return FloatToStr(AsFloat());
}

void TFloatField::SetAsString(const std::string& value) {
  if (Blank(value)) {
    Clear();
    return;
  }
  double v = 0;
  if (!TryStrToFloat(value, v)) DatabaseError(Format(SInvalidFloatValue, {value, DisplayName()}));
  SetAsFloat(v);
}

std::string TFloatField::GetText(bool displayText) const {
  if (IsNull()) return "";
  std::string format = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  // The currency default applies only to display text; edit text without formats stays plain
  // FloatToStr.
  if (format.empty() && Currency && displayText) format = CurrencyFormat;
  if (format.empty()) return FloatToStr(AsFloat());
  return FormatFloat(format, AsFloat());
}

TCurrencyField::TCurrencyField(std::string fieldName)
    : TFloatField(std::move(fieldName), ftCurrency) {
  Currency = true;
}
