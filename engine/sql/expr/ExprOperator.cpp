/*
 * Types the operators of the expression language. OperatorResultType says, for each operand type,
 * which operators apply and what type they yield. CheckedOperatorResultType raises the
 * incompatibility error when OperatorResultType returns false. The name table is indexed by the
 * enum value and is used in these messages.
 */
#include "engine/sql/expr/ExprOperator.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"

namespace {

// Indexed by TExprOperator, so the order must follow the enum values 0 to 18.
const char* const OperatorNames[ExprOperatorCount] = {
    "opNot",   "opExp", "opMult", "opDivide", "opDiv", "opMod", "opAnd", "opShl", "opShr", "opPlus",
    "opMinus", "opOr",  "opXor",  "opEq",     "opNEQ", "opLT",  "opGT",  "opLTE", "opGTE"};

}  // namespace

const char* ExprOperatorName(TExprOperator op) {
  return op < ExprOperatorCount ? OperatorNames[op] : "op?";
}

bool IsRelationalOperator(TExprOperator op) {
  // Relies on opEq through opGTE being contiguous, from 13 to 18.
  return op >= opEq && op <= opGTE;
}

bool OperatorResultType(TExprOperator op, TExprType type, TExprType& result) {
  switch (type) {
    case ttString:
      // Strings allow only concatenation and comparison.
      if (op == opPlus) return result = ttString, true;
      if (IsRelationalOperator(op)) return result = ttBoolean, true;
      return false;
    case ttFloat:
      if (op == opExp || op == opMult || op == opDivide || op == opPlus || op == opMinus)
        return result = ttFloat, true;
      if (IsRelationalOperator(op)) return result = ttBoolean, true;
      return false;
    case ttInteger:
      // "/" and "^" on integers yield a float, while opDiv and opMod stay integer.
      if (op == opExp || op == opDivide) return result = ttFloat, true;
      if (IsRelationalOperator(op)) return result = ttBoolean, true;
      // Every other operator in range, including opNot as a bitwise complement, yields an integer.
      return result = ttInteger, op < ExprOperatorCount;
    case ttBoolean:
      if (op == opNot || op == opAnd || op == opOr || op == opXor || op == opEq || op == opNEQ)
        return result = ttBoolean, true;
      return false;
  }
  return false;
}

TExprType CheckedOperatorResultType(TExprOperator op, TExprType type) {
  TExprType result;
  if (!OperatorResultType(op, type, result))
    throw EExpression(
        Format(ExprMessages::OperatorIncompatible, {ExprOperatorName(op), ExprTypeName(type)}));
  return result;
}
