/*
 * Implements Variant's conversions and constructors. Each As* method switches on FType, reads the
 * matching std::variant alternative and converts it. Any kind that cannot be converted goes to
 * CastError, which throws an EVariantError naming both kinds. Dates and floats share the double
 * alternative and differ only in FType.
 */
#include "platform/Variant.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "platform/Collation.h"
#include "platform/Convert.h"

namespace {

// Doubles at or beyond 2^63 do not fit an int64_t.
constexpr double TwoTo63 = 9223372036854775808.0;

bool SameText(const std::string& a, const char* b) {
  // Case-insensitive, so "true" and "TRUE" also match. The length -1 has b read up to its
  // terminating null.
  return platform::CollateAscii(a.data(), static_cast<int>(a.size()), b, -1, true) == 0;
}

}  // namespace

const char* VarTypeName(TVarType type) {
  switch (type) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varBoolean:
      return "Boolean";
    case varInteger:
      return "Integer";
    case varDouble:
      return "Double";
    case varDate:
      return "Date";
    case varString:
      return "String";
    case varArray:
      return "Array";
  }
  // Reached only for values outside the enumerators, since the switch has no default.
  return "Unknown";
}

Variant Variant::Null() {
  Variant v;
  v.FType = varNull;
  return v;
}

// Built through the double constructor so the value lands in the double alternative; only the
// FType tag makes it a date.
Variant Variant::FromDateTime(TDateTime value) {
  Variant v(value);
  v.FType = varDate;
  return v;
}

Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.FType = varArray;
  v.FValue = std::move(items);
  return v;
}

void Variant::CastError(TVarType wanted) const {
  // Example: reading a null as an integer gives "Could not convert variant of type (Null) into
  // type (Integer)".
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(FType) +
                      ") into type (" + VarTypeName(wanted) + ")");
}

std::string Variant::AsString() const {
  switch (FType) {
    case varEmpty:
      return "";
    case varBoolean:
      return std::get<bool>(FValue) ? "True" : "False";
    case varInteger:
      return std::to_string(std::get<int64_t>(FValue));
    case varDouble:
      return FloatToStr(std::get<double>(FValue));
    case varDate:
      return DateTimeToStr(std::get<double>(FValue));
    case varString:
      return std::get<std::string>(FValue);
    default:
      // Null and arrays end here. CastError is [[noreturn]], so no return is needed after it.
      CastError(varString);
  }
}

int64_t Variant::AsInteger() const {
  switch (FType) {
    case varEmpty:
      return 0;
    case varBoolean:
      return std::get<bool>(FValue) ? 1 : 0;
    case varInteger:
      return std::get<int64_t>(FValue);
    case varDouble:
    case varDate: {
      // nearbyint follows the current rounding mode, which is round-half-to-even by default: 2.5
      // gives 2 and 3.5 gives 4.
      const double rounded = std::nearbyint(std::get<double>(FValue));
      // The negated test also refuses NaN, which fails both comparisons. 2^63 is excluded because
      // it exceeds INT64_MAX, while -2^63 is exactly INT64_MIN.
      if (!(rounded >= -TwoTo63 && rounded < TwoTo63)) CastError(varInteger);
      return static_cast<int64_t>(rounded);
    }
    case varString: {
      const std::string& text = std::get<std::string>(FValue);
      int64_t value = 0;
      // An integer text is read exactly. Otherwise a float text such as "2.5" goes through the
      // double path and rounds to 2.
      if (TryStrToInt64(text, value)) return value;
      double d = 0;
      if (!TryStrToFloat(text, d)) CastError(varInteger);
      return Variant(d).AsInteger();
    }
    default:
      CastError(varInteger);
  }
}

double Variant::AsFloat() const {
  switch (FType) {
    case varEmpty:
      return 0;
    case varBoolean:
      return std::get<bool>(FValue) ? 1 : 0;
    case varInteger:
      return static_cast<double>(std::get<int64_t>(FValue));
    case varDouble:
    case varDate:
      return std::get<double>(FValue);
    case varString: {
      double value = 0;
      if (!TryStrToFloat(std::get<std::string>(FValue), value)) CastError(varDouble);
      return value;
    }
    default:
      CastError(varDouble);
  }
}

bool Variant::AsBoolean() const {
  switch (FType) {
    case varEmpty:
      return false;
    case varBoolean:
      return std::get<bool>(FValue);
    case varInteger:
      return std::get<int64_t>(FValue) != 0;
    case varDouble:
    case varDate:
      return std::get<double>(FValue) != 0;
    case varString: {
      const std::string& text = std::get<std::string>(FValue);
      if (SameText(text, "True")) return true;
      if (SameText(text, "False")) return false;
      double value = 0;
      // Any other text must be a number: "0" is false, "0.5" is true, and "yes" is refused.
      if (!TryStrToFloat(text, value)) CastError(varBoolean);
      return value != 0;
    }
    default:
      CastError(varBoolean);
  }
}

TDateTime Variant::AsDateTime() const {
  switch (FType) {
    case varString: {
      TDateTime value = 0;
      if (!TryStrToDateTime(std::get<std::string>(FValue), value)) CastError(varDate);
      return value;
    }
    case varBoolean:
      // Booleans are refused as dates; CastError does not return, so this case never falls into
      // the default.
      CastError(varDate);
    default:
      // Empty gives 0, and numbers are taken as date-time values. Null and arrays are refused by
      // AsFloat, which names Double, not Date, as the wanted kind.
      return AsFloat();
  }
}

int Variant::ArrayCount() const {
  return FType == varArray ? static_cast<int>(std::get<std::vector<Variant>>(FValue).size()) : 0;
}

const Variant& Variant::operator[](int index) const {
  if (FType != varArray) CastError(varArray);
  const auto& items = std::get<std::vector<Variant>>(FValue);
  if (index < 0 || index >= static_cast<int>(items.size()))
    throw EVariantError("Variant array index " + std::to_string(index) + " out of bounds");
  return items[static_cast<size_t>(index)];
}

bool Variant::operator==(const Variant& other) const {
  // std::variant equality compares the alternative and then the value, element by element for
  // vectors. Because FType is compared too, a date and a double holding the same number are not
  // equal.
  return FType == other.FType && FValue == other.FValue;
}
