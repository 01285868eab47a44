// The value of a filter operand: a field's value in the record under test, a constant, or
// an operator's result. It is the run time's variant cut down to the kinds a filter meets.
// Unassigned (no value at all) differs from Null (a field without value): Unassigned can
// be tested for blankness but never compared.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exception.h"

// A variant operation that cannot be carried out (an unassigned operand, a text that is not
// a number) raises the run time's EVariantError (platform/Exception.h).

class TFilterValue {
 public:
  enum class TKind : uint8_t {
    Unassigned,
    Null,
    Boolean,
    Integer,
    Float,
    Currency,
    DateTime,
    String
  };

  // Currency values are 64-bit integers scaled by this.
  static constexpr int64_t CurrencyScale = 10000;

  TFilterValue() = default;
  static TFilterValue Null();
  static TFilterValue FromBoolean(bool value);
  static TFilterValue FromInteger(int64_t value);
  static TFilterValue FromFloat(double value);
  static TFilterValue FromCurrency(int64_t scaledValue);
  static TFilterValue FromDateTime(double value);
  static TFilterValue FromString(std::string value);

  TKind Kind() const { return FKind; }
  bool IsUnassigned() const { return FKind == TKind::Unassigned; }
  bool IsNull() const { return FKind == TKind::Null; }
  bool IsString() const { return FKind == TKind::String; }
  // Null and Unassigned.
  bool IsBlank() const { return IsUnassigned() || IsNull(); }

  // The text as the run time converts a variant: "" for Null and Unassigned, "True" and
  // "False", numbers with "." as decimal separator, dates as yyyy-mm-dd hh:nn:ss.
  std::string AsText() const;
  // Raises EVariantError for Null, Unassigned and texts other than "True" / "False" or a
  // number.
  bool AsBoolean() const;
  // Numbers, booleans (1 / 0) and date-times as a double; texts that hold a number.
  // Raises EVariantError otherwise.
  double AsFloat() const;

  // Same kind and same value (a test helper; filters compare with CompareFilterValues).
  bool operator==(const TFilterValue& other) const;

  // "Null", "Integer", ... as the run time names variant types in its messages.
  static const char* KindName(TKind kind);

 private:
  friend int CompareFilterValues(const TFilterValue& L, const TFilterValue& R);

  TKind FKind = TKind::Unassigned;
  bool FBoolean = false;
  int64_t FInteger = 0;  // Integer, and Currency scaled by CurrencyScale
  double FFloat = 0;     // Float and DateTime
  std::string FString;
};

// The run time's variant comparison, -1, 0 or 1: Null is below every value and equal to
// another Null; numbers, currency and date-times by value; False below True; texts byte by
// byte. A text met with a number or a date-time is converted to it first. Raises
// EVariantError for an Unassigned operand or a conversion that fails.
int CompareFilterValues(const TFilterValue& L, const TFilterValue& R);
