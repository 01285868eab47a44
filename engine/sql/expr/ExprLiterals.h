// Constant nodes. A string literal holds its text exactly as given: quote characters inside
// it are data.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/expr/Expression.h"

// Returns a copy of the stored text on each read, because GetAsString returns by value.
class TStringLiteral : public TExpression {
 public:
  explicit TStringLiteral(std::string value) : FValue(std::move(value)) {}
  std::string GetAsString() const override { return FValue; }
  TExprType GetExprType() const override { return ttString; }

 private:
  std::string FValue;
};

// Holds a double. Only the float getter is overridden; reads as other types go to TExpression's
// implementations.
class TFloatLiteral : public TExpression {
 public:
  explicit TFloatLiteral(double value) : FValue(value) {}
  double GetAsFloat() const override { return FValue; }
  TExprType GetExprType() const override { return ttFloat; }

 private:
  double FValue;
};

// Holds a 32-bit signed value, reported as ttInteger, so operators built over it work in integer
// arithmetic.
class TIntegerLiteral : public TExpression {
 public:
  explicit TIntegerLiteral(int32_t value) : FValue(value) {}
  int32_t GetAsInteger() const override { return FValue; }
  TExprType GetExprType() const override { return ttInteger; }

 private:
  int32_t FValue;
};

// A constant true or false that reports ttBoolean.
class TBooleanLiteral : public TExpression {
 public:
  explicit TBooleanLiteral(bool value) : FValue(value) {}
  bool GetAsBoolean() const override { return FValue; }
  TExprType GetExprType() const override { return ttBoolean; }

 private:
  bool FValue;
};
