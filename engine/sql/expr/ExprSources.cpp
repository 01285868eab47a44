/*
 * Implements the tagged value that user functions return. Each factory sets the kind and one
 * matching field, and the other fields keep their defaults. Each As* getter converts according to
 * the stored kind, and Null reads as empty, 0 or false.
 */
#include "engine/sql/expr/ExprSources.h"

#include <cmath>

#include "engine/sql/expr/ExprArithmetic.h"
#include "platform/Format.h"
#include "platform/NumberText.h"
#include "platform/TextCase.h"

TExprVariant TExprVariant::FromString(std::string v) {
  TExprVariant r;
  r.FKind = Kind::String;
  r.FString = std::move(v);
  return r;
}

TExprVariant TExprVariant::FromFloat(double v) {
  TExprVariant r;
  r.FKind = Kind::Float;
  r.FFloat = v;
  return r;
}

TExprVariant TExprVariant::FromInteger(int32_t v) {
  TExprVariant r;
  r.FKind = Kind::Integer;
  r.FInteger = v;
  return r;
}

TExprVariant TExprVariant::FromBoolean(bool v) {
  TExprVariant r;
  r.FKind = Kind::Boolean;
  r.FBoolean = v;
  return r;
}

std::string TExprVariant::AsString() const {
  switch (FKind) {
    case Kind::String:
      return FString;
    case Kind::Float:
      return FloatToStr(FFloat);
    case Kind::Integer:
      return IntToStr(FInteger);
    case Kind::Boolean:
      // Booleans read as the words "True" and "False".
      return FBoolean ? "True" : "False";
    case Kind::Null:
      break;
  }
  return "";
}

double TExprVariant::AsFloat() const {
  switch (FKind) {
    case Kind::String:
      return StrToFloat(FString);
    case Kind::Float:
      return FFloat;
    case Kind::Integer:
      return FInteger;
    case Kind::Boolean:
      return FBoolean ? 1 : 0;
    case Kind::Null:
      break;
  }
  return 0;
}

int32_t TExprVariant::AsInteger() const {
  switch (FKind) {
    case Kind::String: {
      int32_t v;
      // Integer text is tried first, so "42" converts exactly. Other text, such as "2.5", is
      // parsed as a float and rounded with RoundToInt.
      if (TryStrToInt(FString, v)) return v;
      return ExprArithmetic::RoundToInt(StrToFloat(FString));
    }
    case Kind::Float:
      return ExprArithmetic::RoundToInt(FFloat);
    case Kind::Integer:
      return FInteger;
    case Kind::Boolean:
      return FBoolean ? 1 : 0;
    case Kind::Null:
      break;
  }
  return 0;
}

bool TExprVariant::AsBoolean() const {
  switch (FKind) {
    case Kind::String: {
      // The comparison ignores case, so "true" and "TRUE" match; text with surrounding spaces does
      // not match and goes on to the number parse.
      std::string upper = platform::AnsiUpperCase(FString);
      if (upper == "TRUE") return true;
      if (upper == "FALSE") return false;
      // Numeric text decides by value: "0" is false and "3" is true.
      return StrToFloat(FString) != 0;
    }
    case Kind::Float:
      return FFloat != 0;
    case Kind::Integer:
      return FInteger != 0;
    case Kind::Boolean:
      return FBoolean;
    case Kind::Null:
      break;
  }
  return false;
}
