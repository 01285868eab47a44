// Operator nodes. A unary or binary operator fixes the type it works in when it is built
// (a binary one takes the smaller of its operands' type codes); whether the operator is
// allowed on that type is checked when the node's type is asked for, so an invalid pair
// fails with "Operator <op> incompatible with <type>" on first use.
#pragma once

#include <memory>

#include "engine/sql/expr/ExprOperator.h"
#include "engine/sql/expr/Expression.h"

// opPlus, opMinus or opNot on one operand.
class TUnaryOp : public TExpression {
 public:
  TUnaryOp(TExprOperator op, std::unique_ptr<TExpression> operand);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override;

 private:
  TExprOperator FOperator;
  std::unique_ptr<TExpression> FOperand;
  TExprType FOperandType;
  TExprType FResultType = ttString;
  bool FAllowed = false;
};

// Arithmetic, bitwise, logical operators and concatenation (not comparisons).
class TBinaryOp : public TExpression {
 public:
  TBinaryOp(TExprOperator op, std::unique_ptr<TExpression> left,
            std::unique_ptr<TExpression> right);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override;

 private:
  TExprOperator FOperator;
  std::unique_ptr<TExpression> FLeft;
  std::unique_ptr<TExpression> FRight;
  TExprType FCommonType;
  TExprType FResultType = ttString;
  bool FAllowed = false;
};

// The six comparisons. False whenever either operand is null; otherwise compares in the
// operands' common type, strings by their byte codes.
class TRelationalOp : public TExpression {
 public:
  TRelationalOp(TExprOperator op, std::unique_ptr<TExpression> left,
                std::unique_ptr<TExpression> right);

  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return ttBoolean; }

 private:
  TExprOperator FOperator;
  std::unique_ptr<TExpression> FLeft;
  std::unique_ptr<TExpression> FRight;
};

// Whether `op` holds for a comparison outcome `cmp` (<0, 0, >0).
bool RelationHolds(TExprOperator op, int cmp);
