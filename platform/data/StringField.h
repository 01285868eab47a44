// A text field of at most Size characters (8-bit). Numbers, booleans and date-times are
// written as their texts and read back by parsing; a text longer than Size is refused, and
// an empty text clears the field (so that a required field left empty is caught).
#pragma once

#include "platform/data/Field.h"

class TStringField : public TField {
 public:
  explicit TStringField(std::string fieldName = {}, int size = 20, TFieldType type = ftString);

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  // True when the text begins with T, t, Y or y; written as "T" or "F".
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
};
