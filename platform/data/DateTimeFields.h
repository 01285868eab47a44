// Date, time and date-time fields. Values are date-times (days since 30 December 1899);
// a date field keeps the day, a time field the time of day, to the millisecond. Dates
// outside the years 1 to 9999 are refused. Texts are "yyyy-mm-dd", "hh:nn:ss" and
// "yyyy-mm-dd hh:nn:ss"; any of the forms Convert.h reads is taken.
#pragma once

#include "platform/data/Field.h"

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(std::string fieldName = {}, TFieldType type = ftDateTime);

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(std::string fieldName = {});
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(std::string fieldName = {});
};
