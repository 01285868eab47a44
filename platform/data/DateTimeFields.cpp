/*
 * Keeps date, time and date-time values in the field's native buffer. AsDateTime reads up to eight
 * bytes with GetData and converts them for the field's type. SetAsDateTime checks the range,
 * converts back and writes with SetData. The float and string accessors go through these two, so
 * every write gets the same range check.
 */
#include "platform/data/DateTimeFields.h"

#include <cmath>
#include <cstdint>

#include "platform/Convert.h"
#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"
#include "platform/data/FieldData.h"

using namespace dbconsts;

namespace {

// The native forms are at most 8 bytes.
constexpr size_t NativeSize = 8;

}  // namespace

TDateTimeField::TDateTimeField(std::string fieldName, TFieldType type)
    : TField(type, std::move(fieldName), 0) {}

TDateField::TDateField(std::string fieldName) : TDateTimeField(std::move(fieldName), ftDate) {}

TTimeField::TTimeField(std::string fieldName) : TDateTimeField(std::move(fieldName), ftTime) {}

TDateTime TDateTimeField::AsDateTime() const {
  uint8_t native[NativeSize] = {};
  // A null field reads as 0.
  if (!GetData(native)) return 0;
  return fielddata::NativeToDateTime(DataType(), native);
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  // NaN, infinities and values outside the range raise RangeError with the value's text; the upper
  // bound itself is refused.
  if (!std::isfinite(value) || value < fielddata::MinDateTime || value >= fielddata::MaxDateTime)
    RangeError(FloatToStr(value), "0001-01-01", "9999-12-31 23:59:59.999");
  uint8_t native[NativeSize] = {};
  fielddata::DateTimeToNative(DataType(), value, native);
  SetData(native);
}

double TDateTimeField::AsFloat() const {
  return AsDateTime();
}

void TDateTimeField::SetAsFloat(double value) {
  SetAsDateTime(value);
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return "";
  const TDateTime value = AsDateTime();
  switch (DataType()) {
    case ftDate:
      return DateToStr(value);
    case ftTime:
      return TimeToStr(value);
    default:
      return DateTimeToStr(value);
  }
}

void TDateTimeField::SetAsString(const std::string& value) {
  // Empty text, or text made only of spaces and tabs, clears the field to null instead of raising.
  if (value.find_first_not_of(" \t") == std::string::npos) {
    Clear();
    return;
  }
  TDateTime v = 0;
  // Unreadable text raises SInvalidDateTimeValue, naming the text and the field's display name.
  // Readable text still goes through SetAsDateTime's range check.
  if (!TryStrToDateTime(value, v))
    DatabaseError(Format(SInvalidDateTimeValue, {value, DisplayName()}));
  SetAsDateTime(v);
}
