/*
 * Evaluates operator nodes. Unary and binary nodes read their operand types at construction, so
 * the child nodes must already be complete. Each typed getter first calls GetExprType, which
 * raises the incompatibility error for a disallowed pair, and passes requests for another type to
 * TExpression. Comparisons have their own node, which skips nulls and compares in the operands'
 * common type through RelationHolds. The switch defaults raise internal errors, coded by the
 * working type.
 */
#include "engine/sql/expr/ExprOperators.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprArithmetic.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"

namespace {

// Declared noreturn so that switch defaults ending in this call need no return value.
[[noreturn]] void InternalError(int code) {
  throw EExpression(Format(ExprMessages::InternalParserError, {code}));
}

template <typename T>
int Compare(const T& a, const T& b) {
  // Needs only operator<.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool RelationHolds(TExprOperator op, int cmp) {
  switch (op) {
    case opEq:
      return cmp == 0;
    case opNEQ:
      return cmp != 0;
    case opLT:
      return cmp < 0;
    case opGT:
      return cmp > 0;
    case opLTE:
      return cmp <= 0;
    case opGTE:
      return cmp >= 0;
    default:
      // Any non-relational operator reads as false.
      return false;
  }
}

TUnaryOp::TUnaryOp(TExprOperator op, std::unique_ptr<TExpression> operand)
    : FOperator(op), FOperand(std::move(operand)) {
  if (op != opNot && op != opPlus && op != opMinus)
    throw EExpression(Format(ExprMessages::NotSimpleUnary, {ExprOperatorName(op)}));
  FOperandType = FOperand->GetExprType();
  // A disallowed pair is only recorded here; the error is raised by GetExprType on first use.
  FAllowed = OperatorResultType(op, FOperandType, FResultType);
}

TExprType TUnaryOp::GetExprType() const {
  if (!FAllowed) return CheckedOperatorResultType(FOperator, FOperandType);
  return FResultType;
}

std::string TUnaryOp::GetAsString() const {
  if (GetExprType() != ttString) return TExpression::GetAsString();
  return FOperand->GetAsString();  // only opPlus is allowed on a string
}

double TUnaryOp::GetAsFloat() const {
  if (GetExprType() != ttFloat) return TExpression::GetAsFloat();
  double v = FOperand->GetAsFloat();
  return FOperator == opMinus ? -v : v;
}

int32_t TUnaryOp::GetAsInteger() const {
  if (GetExprType() != ttInteger) return TExpression::GetAsInteger();
  int32_t v = FOperand->GetAsInteger();
  switch (FOperator) {
    case opMinus:
      return ExprArithmetic::Negate(v);
    case opNot:
      // On integers, opNot is the bitwise complement: ~5 is -6.
      return ~v;
    default:
      return v;
  }
}

bool TUnaryOp::GetAsBoolean() const {
  if (GetExprType() != ttBoolean) return TExpression::GetAsBoolean();
  // Only opNot is allowed on booleans, so only negation reaches this line.
  return !FOperand->GetAsBoolean();
}

TBinaryOp::TBinaryOp(TExprOperator op, std::unique_ptr<TExpression> left,
                     std::unique_ptr<TExpression> right)
    : FOperator(op), FLeft(std::move(left)), FRight(std::move(right)) {
  if (op == opNot || IsRelationalOperator(op))
    throw EExpression(Format(ExprMessages::NotSimpleBinary, {ExprOperatorName(op)}));
  // Both operands are later read in this common type, whatever their own types are.
  FCommonType = CommonExprType(FLeft->GetExprType(), FRight->GetExprType());
  FAllowed = OperatorResultType(op, FCommonType, FResultType);
}

TExprType TBinaryOp::GetExprType() const {
  if (!FAllowed) return CheckedOperatorResultType(FOperator, FCommonType);
  return FResultType;
}

std::string TBinaryOp::GetAsString() const {
  if (GetExprType() != ttString) return TExpression::GetAsString();
  // Concatenation is the only string-valued binary operator; any other operator here is an
  // internal error.
  if (FOperator != opPlus) InternalError(ExprMessages::InternalStringCode);
  return FLeft->GetAsString() + FRight->GetAsString();
}

double TBinaryOp::GetAsFloat() const {
  if (GetExprType() != ttFloat) return TExpression::GetAsFloat();
  // Both operands are read as floats, including an integer operand mixed with a float one.
  double a = FLeft->GetAsFloat();
  double b = FRight->GetAsFloat();
  switch (FOperator) {
    case opExp:
      return ExprArithmetic::Power(a, b);
    case opMult:
      return ExprArithmetic::Checked(a * b);
    case opDivide:
      return ExprArithmetic::Divide(a, b);
    case opPlus:
      return ExprArithmetic::Checked(a + b);
    case opMinus:
      return ExprArithmetic::Checked(a - b);
    default:
      InternalError(ExprMessages::InternalFloatCode);
  }
}

// opExp and opDivide yield a float even on integers, so they never reach this switch.
int32_t TBinaryOp::GetAsInteger() const {
  if (GetExprType() != ttInteger) return TExpression::GetAsInteger();
  int32_t a = FLeft->GetAsInteger();
  int32_t b = FRight->GetAsInteger();
  switch (FOperator) {
    case opMult:
      return ExprArithmetic::Multiply(a, b);
    case opDiv:
      return ExprArithmetic::Div(a, b);
    case opMod:
      return ExprArithmetic::Mod(a, b);
    case opAnd:
      return a & b;
    case opOr:
      return a | b;
    case opXor:
      return a ^ b;
    case opShl:
      return ExprArithmetic::Shl(a, b);
    case opShr:
      return ExprArithmetic::Shr(a, b);
    case opPlus:
      return ExprArithmetic::Add(a, b);
    case opMinus:
      return ExprArithmetic::Subtract(a, b);
    default:
      InternalError(ExprMessages::InternalIntegerCode);
  }
}

bool TBinaryOp::GetAsBoolean() const {
  if (GetExprType() != ttBoolean) return TExpression::GetAsBoolean();
  switch (FOperator) {
    case opAnd:
      // The && and || operators short-circuit, so the right operand is not evaluated when the left
      // one decides the result.
      return FLeft->GetAsBoolean() && FRight->GetAsBoolean();
    case opOr:
      return FLeft->GetAsBoolean() || FRight->GetAsBoolean();
    case opXor:
      // Exclusive or is the inequality of the two values.
      return FLeft->GetAsBoolean() != FRight->GetAsBoolean();
    default:
      InternalError(ExprMessages::InternalBooleanCode);
  }
}

TRelationalOp::TRelationalOp(TExprOperator op, std::unique_ptr<TExpression> left,
                             std::unique_ptr<TExpression> right)
    : FOperator(op), FLeft(std::move(left)), FRight(std::move(right)) {
  if (!IsRelationalOperator(op))
    throw EExpression(Format(ExprMessages::NotRelational, {ExprOperatorName(op)}));
}

bool TRelationalOp::GetAsBoolean() const {
  // A null on either side makes every comparison false, including opNEQ and null = null.
  if (FLeft->GetIsNull() || FRight->GetIsNull()) return false;
  switch (CommonExprType(FLeft->GetExprType(), FRight->GetExprType())) {
    case ttString:
      // std::string::compare orders the strings by their bytes; only the sign of the result is
      // used.
      return RelationHolds(FOperator, FLeft->GetAsString().compare(FRight->GetAsString()));
    case ttFloat:
      return RelationHolds(FOperator, Compare(FLeft->GetAsFloat(), FRight->GetAsFloat()));
    case ttInteger:
      return RelationHolds(FOperator, Compare(FLeft->GetAsInteger(), FRight->GetAsInteger()));
    case ttBoolean:
      // Booleans support equality and inequality only; ordering them raises an error.
      if (FOperator != opEq && FOperator != opNEQ)
        throw EExpression(Format(ExprMessages::BooleanOperands, {ExprOperatorName(FOperator)}));
      // Equal values map to 0 and unequal ones to 1, so opEq and opNEQ reuse RelationHolds.
      return RelationHolds(FOperator, FLeft->GetAsBoolean() == FRight->GetAsBoolean() ? 0 : 1);
  }
  return false;
}
