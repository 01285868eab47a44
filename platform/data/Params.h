// Parameters of a statement: named values with a field type, found in a statement's text
// as ":name" (or ':"quoted name"'). ParseSQL finds them; values are variants.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "platform/data/FieldType.h"

class TField;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(std::string name, TFieldType dataType, TParamType paramType)
      : Name(std::move(name)), DataType(dataType), ParamType(paramType) {}

  std::string Name;
  TFieldType DataType;
  TParamType ParamType;
  // Whether a value was given (a null value counts).
  bool Bound = false;

  const Variant& Value() const { return FValue; }
  // Binds the value; the type follows the value's kind while it is unknown.
  void SetValue(const Variant& value);
  bool IsNull() const { return FValue.IsNull(); }
  void Clear();

  std::string AsString() const { return FValue.IsNull() ? "" : FValue.AsString(); }
  int64_t AsInteger() const { return FValue.IsNull() ? 0 : FValue.AsInteger(); }
  double AsFloat() const { return FValue.IsNull() ? 0 : FValue.AsFloat(); }
  bool AsBoolean() const { return !FValue.IsNull() && FValue.AsBoolean(); }
  TDateTime AsDateTime() const { return FValue.IsNull() ? 0 : FValue.AsDateTime(); }
  void SetAsString(const std::string& value);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(TDateTime value);
  // The field's type and value (null for a null field).
  void AssignField(const TField& field);
  // Name, types, value and Bound of another parameter.
  void Assign(const TParam& source);

 private:
  Variant FValue;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TParam& CreateParam(TFieldType dataType, const std::string& name, TParamType paramType);
  void Clear() { FItems.clear(); }
  void Assign(const TParams& source);
  // Gives each parameter the value of the source's parameter of the same name.
  void AssignValues(const TParams& source);

  // Names compare without regard to ASCII case.
  TParam* FindParam(const std::string& name) const;
  // EDatabaseError "Parameter '%s' not found" when there is none.
  TParam& ParamByName(const std::string& name) const;

  // The statement with every parameter replaced by "?"; with create, one parameter per
  // distinct name is added (type unknown, input). Text in quotes is left alone, "::" stands
  // for a ":" of the statement itself, and a ":" not followed by a name stays.
  std::string ParseSQL(const std::string& sql, bool create);

 private:
  std::vector<std::unique_ptr<TParam>> FItems;
};
