/*
 * Checked integer and floating-point arithmetic for expression values. Integer operations compute
 * in 64 bits and Fit the result back to 32; floating ones screen their inputs and pass the result
 * through Checked.
 */
#include "engine/sql/expr/ExprArithmetic.h"

#include <cmath>
#include <limits>

#include "platform/ArithmeticErrors.h"

namespace ExprArithmetic {

namespace {

// For two 32-bit operands the 64-bit result cannot overflow, so one range test suffices.
// Add(2147483647, 1) gives 2147483648 and raises EIntOverflow, as do Negate(-2147483648) and
// Div(-2147483648, -1).
int32_t Fit(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EIntOverflow();
  return static_cast<int32_t>(v);
}

int32_t FitFloat(double v) {
  if (std::isnan(v)) throw EInvalidOp();
  // Compared as doubles: every int32 is exact, and so are both limits.
  if (v < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      v > static_cast<double>(std::numeric_limits<int32_t>::max()))
    throw EIntOverflow();
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t Add(int32_t a, int32_t b) {
  return Fit(static_cast<int64_t>(a) + b);
}

int32_t Subtract(int32_t a, int32_t b) {
  return Fit(static_cast<int64_t>(a) - b);
}

int32_t Multiply(int32_t a, int32_t b) {
  return Fit(static_cast<int64_t>(a) * b);
}

int32_t Negate(int32_t a) {
  return Fit(-static_cast<int64_t>(a));
}

int32_t Div(int32_t a, int32_t b) {
  if (b == 0) throw EDivByZero();
  return Fit(static_cast<int64_t>(a) / b);
}

int32_t Mod(int32_t a, int32_t b) {
  if (b == 0) throw EDivByZero();
  // No Fit is needed here: the remainder is smaller in size than b, and in 64 bits -2147483648 %
  // -1 is 0.
  return static_cast<int32_t>(static_cast<int64_t>(a) % b);
}

int32_t Shl(int32_t a, int32_t count) {
  // Shifting the unsigned value keeps the shift defined for a negative a. A count of 33 shifts by
  // 1, and Shr(-8, 1) gives 2147483644.
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (count & 31));
}

int32_t Shr(int32_t a, int32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) >> (count & 31));
}

double Checked(double result) {
  if (std::isnan(result)) throw EInvalidOp();
  if (std::isinf(result)) throw EOverflow();
  return result;
}

double Divide(double a, double b) {
  if (b == 0) {
    // 0/0 and NaN/0 have no value; any other x/0 would be infinite.
    if (a == 0 || std::isnan(a)) throw EInvalidOp();
    throw EZeroDivide();
  }
  return Checked(a / b);
}

double Power(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) throw EInvalidOp();
  // This makes 0^0 give 1, while 0 to a negative power raises EZeroDivide below.
  if (b == 0) return 1;
  if (a == 0) {
    if (b > 0) return 0;
    throw EZeroDivide();
  }
  // A negative base has a real power only for a whole exponent.
  if (a < 0 && b != std::trunc(b)) throw EInvalidOp();
  return Checked(std::pow(a, b));
}

double Ln(double a) {
  if (a == 0) throw EZeroDivide();
  if (a < 0 || std::isnan(a)) throw EInvalidOp();
  return Checked(std::log(a));
}

double Sqrt(double a) {
  if (a < 0 || std::isnan(a)) throw EInvalidOp();
  return Checked(std::sqrt(a));
}

double Exp(double a) {
  return Checked(std::exp(a));
}

int32_t TruncToInt(double a) {
  return FitFloat(std::trunc(a));
}

int32_t RoundToInt(double a) {
  if (std::isnan(a)) throw EInvalidOp();
  double r = std::round(a);  // halves away from zero ...
  // For 2.5, round gives 3, which is odd, so 2 is taken. For -2.5, -3 becomes -2, and 3.5 keeps 4.
  if (std::fabs(a - std::trunc(a)) == 0.5 && std::fmod(r, 2) != 0) r -= std::copysign(1.0, a);
  return FitFloat(r);  // ... corrected to even
}

}  // namespace ExprArithmetic
