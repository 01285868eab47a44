/*
 * A text field stored in a zero-filled buffer of DataSize bytes. Numbers, booleans and date-times
 * are written as their texts through SetAsString and read back by parsing AsString. Empty text,
 * which is also what a null field reads as, gives 0, and text that does not parse raises
 * DatabaseError.
 */
#include "platform/data/StringField.h"

#include <cstring>
#include <vector>

#include "platform/Convert.h"
#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

TStringField::TStringField(std::string fieldName, int size, TFieldType type)
    : TField(type, std::move(fieldName), size) {}

std::string TStringField::AsString() const {
  std::vector<char> buffer(static_cast<size_t>(DataSize()) + 1, '\0');
  // A null field reads as empty text.
  if (!GetData(buffer.data())) return "";
  // The text ends at its terminating zero, and never beyond the field's size.
  return std::string(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(Size())));
}

void TStringField::SetAsString(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  // Length is counted in bytes; the zero fill below ends any shorter text.
  if (static_cast<int>(value.size()) > Size()) {
    DatabaseError(Format(SStringTooLong, {static_cast<int>(value.size()), DisplayName(), Size()}));
  }
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  std::memcpy(buffer.data(), value.data(), value.size());
  SetData(buffer.data());
}

int64_t TStringField::AsInteger() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  int64_t value = 0;
  if (!TryStrToInt64(text, value))
    DatabaseError(Format(SInvalidIntegerValue, {text, DisplayName()}));
  return value;
}

// Goes through SetAsString, so a number whose text is longer than Size is refused.
void TStringField::SetAsInteger(int64_t value) {
  SetAsString(std::to_string(value));
}

double TStringField::AsFloat() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  double value = 0;
  if (!TryStrToFloat(text, value)) DatabaseError(Format(SInvalidFloatValue, {text, DisplayName()}));
  return value;
}

void TStringField::SetAsFloat(double value) {
  SetAsString(FloatToStr(value));
}

// Only the first character counts: "yes" and "True" are true, while "1", "no" and empty text are
// false.
bool TStringField::AsBoolean() const {
  const std::string text = AsString();
  return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

void TStringField::SetAsBoolean(bool value) {
  SetAsString(value ? "T" : "F");
}

TDateTime TStringField::AsDateTime() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value))
    DatabaseError(Format(SInvalidDateTimeValue, {text, DisplayName()}));
  return value;
}

void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateTimeToStr(value));
}
