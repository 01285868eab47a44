/*
 * Evaluates numeric functions. TMathExpression reports integer for TRUNC and ROUND and float for
 * every other kind. Each getter first compares the requested type with its own and passes a
 * mismatched request to TFunction. Arguments are checked again on every evaluation. TRoundDecExpr
 * rounds by formatting the value as fixed-point text and parsing it back, so the cut applies to
 * decimal digits. TMinMaxOfExpr scans its arguments as floats.
 */
#include "engine/sql/expr/ExprMath.h"

#include <cmath>

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprArithmetic.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

namespace {

constexpr double Pi = 3.141592653589793;
// Beyond this many decimals a double has nothing left to round.
constexpr int MaxDecimals = 18;
// 10^309 is no longer a double; a value is below half of it anyway.
constexpr int MaxLeftDigits = 308;

}  // namespace

TMathExpression::TMathExpression(std::unique_ptr<TParameterList> params, Kind kind,
                                 std::string name)
    : TFunction(std::move(params)), FKind(kind), FName(std::move(name)) {}

TExprType TMathExpression::GetExprType() const {
  return FKind == mfTrunc || FKind == mfRound ? ttInteger : ttFloat;
}

void TMathExpression::CheckParams() const {
  // PI reads no argument, so it accepts any argument count.
  if (FKind == mfPi) return;
  int wanted = FKind == mfPower ? 2 : 1;
  bool valid = ParamCount() == wanted;
  // The types are checked only when the count is right, so Param(i) is never read past the end.
  for (int i = 0; valid && i < wanted; ++i) valid = Param(i).GetExprType() != ttString;
  if (!valid) throw EExpression(Format(ExprMessages::InvalidParameterTo, {FName}));
}

int32_t TMathExpression::GetAsInteger() const {
  if (GetExprType() != ttInteger) return TFunction::GetAsInteger();
  CheckParams();
  double x = Param(0).GetAsFloat();
  // TRUNC cuts toward zero and ROUND rounds; both read the argument as a float first.
  return FKind == mfTrunc ? ExprArithmetic::TruncToInt(x) : ExprArithmetic::RoundToInt(x);
}

double TMathExpression::GetAsFloat() const {
  if (GetExprType() != ttFloat) return TFunction::GetAsFloat();
  CheckParams();
  // Returned before Param(0) is read, since PI may have no arguments.
  if (FKind == mfPi) return Pi;
  double x = Param(0).GetAsFloat();
  switch (FKind) {
    case mfAbs:
      return std::fabs(x);
    case mfArcTan:
      return ExprArithmetic::Checked(std::atan(x));
    case mfCos:
      return ExprArithmetic::Checked(std::cos(x));
    case mfExp:
      return ExprArithmetic::Exp(x);
    case mfFrac:
      // Because trunc cuts toward zero, the fraction keeps the sign of x: FRAC(-2.75) is -0.75.
      return ExprArithmetic::Checked(x - std::trunc(x));
    case mfInt:
      return ExprArithmetic::Checked(std::trunc(x));
    case mfLn:
      return ExprArithmetic::Ln(x);
    case mfSin:
      return ExprArithmetic::Checked(std::sin(x));
    case mfSqr:
      return ExprArithmetic::Checked(x * x);
    case mfSqrt:
      return ExprArithmetic::Sqrt(x);
    case mfPower:
      return ExprArithmetic::Power(x, Param(1).GetAsFloat());
    default:
      return TFunction::GetAsFloat();
  }
}

TRoundDecExpr::TRoundDecExpr(std::unique_ptr<TParameterList> params, bool rounding)
    : TFunction(std::move(params)), FRounding(rounding) {
  RequireParams(2, rounding ? "ROUNDDEC" : "TRUNCDEC");
}

double TRoundDecExpr::GetAsFloat() const {
  double x = ExprArithmetic::Checked(Param(0).GetAsFloat());
  int32_t n = Param(1).GetAsInteger();
  auto cut = [this](double v, int decimals) {
    // The value is turned into fixed-point text with the given number of decimals and parsed back,
    // so the rounding or truncation is done on decimal text rather than on the binary value.
    return StrToFloat(FRounding ? FloatToFixed(v, decimals) : FloatToFixedTruncated(v, decimals));
  };
  // A negative n takes the path below and is not clamped here.
  if (n >= 0) return cut(x, n > MaxDecimals ? MaxDecimals : n);
  // Below -308 the scale 10^-n would no longer be a double, so 0 is returned directly.
  if (n < -MaxLeftDigits) return 0;
  double scale = std::pow(10.0, -n);
  // Example: TRUNCDEC(1299, -2) gives scale 100, 12.99 is cut to "12", and the result is 1200.
  return ExprArithmetic::Checked(cut(x / scale, 0) * scale);
}

TMinMaxOfExpr::TMinMaxOfExpr(std::unique_ptr<TParameterList> params, bool minimum)
    : TFunction(std::move(params)), FMinimum(minimum) {
  // At least one argument is required at construction, so GetAsFloat can always read Param(0).
  if (ParamCount() < 1) throw EExpression(ExprMessages::MinMaxArguments);
}

double TMinMaxOfExpr::GetAsFloat() const {
  double result = Param(0).GetAsFloat();
  for (int i = 1; i < ParamCount(); ++i) {
    double v = Param(i).GetAsFloat();
    // Strict comparisons keep the earlier of equal values. A NaN never wins after the first
    // argument, but a NaN first argument stays the result.
    if (FMinimum ? v < result : v > result) result = v;
  }
  return result;
}
