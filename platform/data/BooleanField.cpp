/*
 * Stores a boolean field's value as a 16-bit word through GetData and SetData. True is written as
 * NativeTrue, and any nonzero word reads as true. The value maps to and from the true and false
 * texts split out of DisplayValues.
 */
#include "platform/data/BooleanField.h"

#include <cstdint>

#include "platform/Collation.h"
#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

namespace {

constexpr uint16_t NativeTrue = 0xFFFF;

// Whether text is a beginning of whole, ignoring ASCII case.
bool BeginsWord(const std::string& whole, const std::string& text) {
  // Only text.size() characters of whole are compared, so "fa" matches "False" but "falsey" does
  // not.
  if (text.size() > whole.size()) return false;
  return platform::CollateAscii(whole.data(), static_cast<int>(text.size()), text.data(),
                                static_cast<int>(text.size()), true) == 0;
}

}  // namespace

TBooleanField::TBooleanField(std::string fieldName) : TField(ftBoolean, std::move(fieldName), 0) {
  SetDisplayValues("True;False");
}

void TBooleanField::SetDisplayValues(const std::string& values) {
  FDisplayValues = values;
  const size_t semicolon = values.find(';');
  FTrueText = values.substr(0, semicolon);
  // Without a ';' the false text is empty, so SetAsString can only match the true text.
  FFalseText = semicolon == std::string::npos ? "" : values.substr(semicolon + 1);
}

bool TBooleanField::AsBoolean() const {
  uint16_t v = 0;
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  const uint16_t v = value ? NativeTrue : 0;
  SetData(&v);
}

std::string TBooleanField::AsString() const {
  uint16_t v = 0;
  // No data means null, which shows as an empty text.
  if (!GetData(&v)) return "";
  return v != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsString(const std::string& value) {
  // The empty text is handled first because it begins every text.
  if (value.empty()) {
    Clear();
  } else if (BeginsWord(FFalseText, value)) {
    SetAsBoolean(false);
  } else if (BeginsWord(FTrueText, value)) {
    SetAsBoolean(true);
  } else {
    DatabaseError(Format(SInvalidBoolValue, {value, DisplayName()}));
  }
}
