// A boolean field. Its texts are DisplayValues, "true text;false text" ("True;False" by
// default); SetAsString takes a text that begins either of them (ignoring ASCII case), and
// an empty text clears the field.
#pragma once

#include "platform/data/Field.h"

class TBooleanField : public TField {
 public:
  explicit TBooleanField(std::string fieldName = {});

  const std::string& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const std::string& values);

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;

 private:
  std::string FDisplayValues;
  std::string FTrueText;
  std::string FFalseText;
};
