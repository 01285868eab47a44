// The operators of the expression language and their typing: which operator applies to
// which operand type and what type it yields.
#pragma once

#include <cstdint>

#include "engine/sql/ExprType.h"

enum TExprOperator : uint8_t {
  opNot = 0,
  opExp = 1,
  opMult = 2,
  opDivide = 3,
  opDiv = 4,
  opMod = 5,
  opAnd = 6,
  opShl = 7,
  opShr = 8,
  opPlus = 9,
  opMinus = 10,
  opOr = 11,
  opXor = 12,
  opEq = 13,
  opNEQ = 14,
  opLT = 15,
  opGT = 16,
  opLTE = 17,
  opGTE = 18,
};

constexpr int ExprOperatorCount = 19;

// "opNot", "opPlus", ...: the names used in messages.
const char* ExprOperatorName(TExprOperator op);

bool IsRelationalOperator(TExprOperator op);

// The type both operands of a binary operator are read as.
inline TExprType CommonExprType(TExprType a, TExprType b) {
  return a < b ? a : b;
}

// The type `op` yields on operands of type `type`; false when the pair is not allowed.
bool OperatorResultType(TExprOperator op, TExprType type, TExprType& result);

// The same, raising EExpression "Operator %s incompatible with %s" for a pair not allowed.
TExprType CheckedOperatorResultType(TExprOperator op, TExprType type);
