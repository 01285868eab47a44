// The row provider of the expression fuzz targets: table T with one field of every kind of
// value (boundary values, a text with quotes and wildcards), a row of nulls on demand, and
// a user function USERFN that answers its first argument's text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/schema/FieldTypes.h"
#include "engine/sql/expr/ExprSources.h"
#include "engine/sql/expr/Expression.h"
#include "platform/Exception.h"

namespace expr_fuzz {

class TFuzzDataSet;

class TFuzzField : public TExprField {
 public:
  TFuzzField(TFuzzDataSet* owner, const char* name, int type, TExprVariant value)
      : Name(name), FOwner(owner), FType(type), FValue(std::move(value)) {}
  bool IsNull() const override;
  std::string AsString() const override { return Value().AsString(); }
  double AsFloat() const override { return Value().AsFloat(); }
  int32_t AsInteger() const override { return Value().AsInteger(); }
  bool AsBoolean() const override { return Value().AsBoolean(); }
  int DataType() const override { return FType; }
  int Size() const override { return 20; }
  TExprDataSet* DataSet() const override;

  const char* Name;

 private:
  const TExprVariant& Value() const;

  TFuzzDataSet* FOwner;
  int FType;
  TExprVariant FValue;
};

class TFuzzDataSet : public TExprDataSet {
 public:
  TFuzzDataSet() {
    Fields.emplace_back(this, "S", ftString, TExprVariant::FromString("Abc'd%_"));
    Fields.emplace_back(this, "I", ftInteger, TExprVariant::FromInteger(-2147483647 - 1));
    Fields.emplace_back(this, "F", ftFloat, TExprVariant::FromFloat(1e308));
    Fields.emplace_back(this, "B", ftBoolean, TExprVariant::FromBoolean(true));
    Fields.emplace_back(this, "D", ftDateTime, TExprVariant::FromFloat(37256.75));
    Fields.emplace_back(this, "M", ftMemo, TExprVariant::FromString("memo"));
    Fields.emplace_back(this, "BL", ftBlob, TExprVariant::FromString("blob"));
  }
  TExprField* FindField(const std::string& name) override {
    for (TFuzzField& f : Fields)
      if (name == f.Name) return &f;
    return nullptr;
  }

  std::vector<TFuzzField> Fields;
  bool NullRow = false;
};

inline bool TFuzzField::IsNull() const {
  return FOwner->NullRow;
}

inline const TExprVariant& TFuzzField::Value() const {
  static const TExprVariant null;
  return FOwner->NullRow ? null : FValue;
}

inline TExprDataSet* TFuzzField::DataSet() const {
  return FOwner;
}

class TFuzzHost : public TExprHost {
 public:
  TExprDataSet* DataSetByName(const std::string& name) override {
    return name == "T" ? &Table : nullptr;
  }
  const TExprUserFunction* FindUserFunction(const std::string& name) override {
    return name == "USERFN" ? &FUserFunction : nullptr;
  }
  bool CanSolveUserFunctions() const override { return true; }
  void SolveUserFunction(const std::string&, TParameterList* params, TExprVariant& value) override {
    if (params != nullptr && params->Count() > 0)
      value = TExprVariant::FromString((*params)[0].GetAsString());
  }

  TFuzzDataSet Table;

 private:
  TExprUserFunction FUserFunction{"UserFn", ttString, 5};
};

// Runs one reading, taking the engine's exceptions as a normal outcome; anything else
// escapes to the fuzzer.
template <typename F>
void Quietly(F&& read) {
  try {
    read();
  } catch (const Exception&) {
  }
}

// Every reading of `e`, on the row of values and on the row of nulls.
inline void ReadEveryWay(TFuzzHost& host, const TExpression& e) {
  for (bool nullRow : {false, true}) {
    host.Table.NullRow = nullRow;
    Quietly([&] { e.GetExprType(); });
    Quietly([&] { e.GetAsString(); });
    Quietly([&] { e.GetAsFloat(); });
    Quietly([&] { e.GetAsInteger(); });
    Quietly([&] { e.GetAsBoolean(); });
    Quietly([&] { e.GetIsNull(); });
  }
  host.Table.NullRow = false;
}

}  // namespace expr_fuzz
