// Number fields. Integer kinds (small integer, integer, word, auto-increment, large
// integer) refuse values outside their type's range or outside MinValue..MaxValue when
// either is set; floats are rounded half to even on the way in. Float kinds refuse values
// that are not finite and, when either is set, values outside MinValue..MaxValue.
// DisplayFormat shapes DisplayText and, while EditFormat is empty, Text (FormatFloat of
// Convert.h).
#pragma once

#include "platform/data/Field.h"

class TNumericField : public TField {
 public:
  using TField::TField;
  std::string DisplayFormat;
  std::string EditFormat;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(std::string fieldName = {});

  int64_t MinValue = 0;
  int64_t MaxValue = 0;

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;

 protected:
  TIntegerField(TFieldType type, std::string fieldName, int64_t typeMin, int64_t typeMax);
  std::string GetText(bool displayText) const override;

 private:
  int64_t FTypeMin;
  int64_t FTypeMax;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(std::string fieldName = {});
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(std::string fieldName = {});
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(std::string fieldName = {});
};

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(std::string fieldName = {});
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(std::string fieldName = {}, TFieldType type = ftFloat);

  double MinValue = 0;
  double MaxValue = 0;
  // Without a format, currency values show two decimals with thousands separators.
  bool Currency = false;

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  // Rounded half to even.
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;

 protected:
  std::string GetText(bool displayText) const override;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(std::string fieldName = {});
};
