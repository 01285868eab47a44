// The class library's variant: one value of a few kinds (or null, or unassigned, or an
// array of variants), converted on request. Datasets take key values and give field values
// as variants (Locate, Lookup, field values, parameters).
//
// Conversions: unassigned reads as 0, "" or false; null cannot be read as a value (IsNull
// first); strings convert through Convert.h and refuse what is not a number, a date-time or
// a boolean ("True"/"False" in any case, or a number); floats convert to integers rounded
// half to even, within the integer range. Every refusal is an EVariantError naming both
// kinds. An array converts to nothing; its elements are read with operator[].
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

enum TVarType : uint8_t {
  varEmpty,
  varNull,
  varBoolean,
  varInteger,
  varDouble,
  varDate,
  varString,
  varArray
};

class Variant {
 public:
  Variant() = default;
  Variant(bool value) : FType(varBoolean), FValue(value) {}
  Variant(int value) : FType(varInteger), FValue(int64_t{value}) {}
  Variant(long value) : FType(varInteger), FValue(int64_t{value}) {}
  Variant(long long value) : FType(varInteger), FValue(static_cast<int64_t>(value)) {}
  Variant(unsigned value) : FType(varInteger), FValue(int64_t{value}) {}
  Variant(double value) : FType(varDouble), FValue(value) {}
  Variant(const char* value) : FType(varString), FValue(std::string(value)) {}
  Variant(std::string value) : FType(varString), FValue(std::move(value)) {}

  static Variant Null();
  static Variant FromDateTime(TDateTime value);
  static Variant Array(std::vector<Variant> items);

  TVarType VarType() const { return FType; }
  // Null and unassigned both count as null, as the class library's VarIsNull of a field does.
  bool IsNull() const { return FType == varNull || FType == varEmpty; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsArray() const { return FType == varArray; }

  std::string AsString() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  int ArrayCount() const;
  // EVariantError when this is not an array or the index is outside it.
  const Variant& operator[](int index) const;

  // Same kind and same value (arrays element by element).
  bool operator==(const Variant& other) const;

 private:
  [[noreturn]] void CastError(TVarType wanted) const;

  TVarType FType = varEmpty;
  std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<Variant>> FValue;
};

// "Empty", "Null", "Boolean", "Integer", "Double", "Date", "String", "Array".
const char* VarTypeName(TVarType type);
