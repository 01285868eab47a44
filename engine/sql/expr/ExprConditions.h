// Conversions and conditional nodes: CAST, IF, CASE, DECODE, BETWEEN, IN and ISNULL.
#pragma once

#include <memory>

#include "engine/sql/expr/Expression.h"

// CAST(x AS type) and FLOAT(x), INTEGER(x), BOOLEAN(x): one argument, read as the target
// type. Texts convert as numbers ("." as decimal point), floats to integers toward zero.
class TTypeCast : public TFunction {
 public:
  TTypeCast(std::unique_ptr<TParameterList> params, TExprType target);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return FTarget; }

 private:
  TExprType FTarget;
};

// IF(condition, then, else): the value and type of the branch the condition picks for the
// current row. Needs exactly three arguments, the first of type Boolean ("IF: Invalid
// parameters" when read otherwise).
class TConditional : public TFunction {
 public:
  explicit TConditional(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {}

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override;

 private:
  const TExpression& Chosen() const;
};

// CASE WHEN c1 THEN v1 ... [ELSE e] END. The WHEN conditions are the argument list. Typed by
// the first THEN value; every other value must be of a type at least as narrow. Yields the
// value of the first true condition, else the ELSE value, else "", 0 or false.
class TCaseWhenElseExpr : public TFunction {
 public:
  TCaseWhenElseExpr(std::unique_ptr<TParameterList> whens, std::unique_ptr<TParameterList> thens,
                    std::unique_ptr<TExpression> elseValue);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override;

 private:
  // The value for the current row, nullptr for none; checks the types first.
  const TExpression* Chosen() const;

  std::unique_ptr<TParameterList> FThens;
  std::unique_ptr<TExpression> FElse;
};

// DECODE(value, search1, result1, ..., default): the result of the first search equal to
// the value (compared in the value's type), else the default. Typed by the first result.
class TDecodeExpr : public TFunction {
 public:
  explicit TDecodeExpr(std::unique_ptr<TParameterList> params);

  std::string GetAsString() const override;
  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return Param(2).GetExprType(); }

 private:
  const TExpression& Chosen() const;
};

// value [NOT] BETWEEN low AND high, compared in the value's type.
class TBetweenExpr : public TFunction {
 public:
  TBetweenExpr(std::unique_ptr<TParameterList> params, bool negated);
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return ttBoolean; }

 private:
  bool FNegated;
};

// value [NOT] IN (list): the first argument is the value, the rest the list.
class TSQLInPredicateExpr : public TFunction {
 public:
  TSQLInPredicateExpr(std::unique_ptr<TParameterList> params, bool negated);
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return ttBoolean; }

 private:
  bool FNegated;
};

// ISNULL(x, TRUE) is whether x is null; ISNULL(x, FALSE) whether it is not.
class TISNULLExpr : public TFunction {
 public:
  explicit TISNULLExpr(std::unique_ptr<TParameterList> params);
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return ttBoolean; }
};

// <0, 0 or >0: a against b, both read as `type` (strings by byte codes, false < true).
int CompareExprValues(TExprType type, const TExpression& a, const TExpression& b);
