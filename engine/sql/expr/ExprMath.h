// Numeric functions: the one-argument math functions, ROUNDDEC / TRUNCDEC and MINOF /
// MAXOF.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/expr/Expression.h"

// TRUNC 0, ROUND 1, ABS 2, ARCTAN 3, COS 4, EXP 5, FRAC 6, INT 7, LN 8, PI 9, SIN 10, SQR 11,
// SQRT 12, POWER 13. The arguments are checked at every evaluation ("Invalid parameter to
// <name>"): one non-string argument, two for POWER, any for PI.
class TMathExpression : public TFunction {
 public:
  enum Kind {
    mfTrunc = 0,
    mfRound = 1,
    mfAbs = 2,
    mfArcTan = 3,
    mfCos = 4,
    mfExp = 5,
    mfFrac = 6,
    mfInt = 7,
    mfLn = 8,
    mfPi = 9,
    mfSin = 10,
    mfSqr = 11,
    mfSqrt = 12,
    mfPower = 13,
  };

  TMathExpression(std::unique_ptr<TParameterList> params, Kind kind, std::string name);

  double GetAsFloat() const override;
  int32_t GetAsInteger() const override;
  TExprType GetExprType() const override;

 private:
  void CheckParams() const;

  Kind FKind;
  std::string FName;
};

// ROUNDDEC(x, n) and TRUNCDEC(x, n): x rounded (halves away from zero) or cut to n
// decimals, on its decimal value, so that ROUNDDEC(2.345, 2) is 2.35 although the double
// nearest to 2.345 lies below it. A negative n works on the digits left of the point
// (ROUNDDEC(1250, -2) is 1300).
class TRoundDecExpr : public TFunction {
 public:
  TRoundDecExpr(std::unique_ptr<TParameterList> params, bool rounding);

  double GetAsFloat() const override;
  TExprType GetExprType() const override { return ttFloat; }

 private:
  bool FRounding;
};

// The smallest or largest of at least one argument, all read as floats.
class TMinMaxOfExpr : public TFunction {
 public:
  TMinMaxOfExpr(std::unique_ptr<TParameterList> params, bool minimum);

  double GetAsFloat() const override;
  TExprType GetExprType() const override { return ttFloat; }

 private:
  bool FMinimum;
};
