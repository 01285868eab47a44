// Arithmetic of expression values that never traps and never yields a non-number: integer
// results that do not fit 32 bits raise EIntOverflow, integer division by zero EDivByZero,
// a floating-point result that would be infinite EOverflow (EZeroDivide when it comes from
// a division or logarithm of zero), and one that would be NaN EInvalidOp.
#pragma once

#include <cstdint>

namespace ExprArithmetic {

int32_t Add(int32_t a, int32_t b);
int32_t Subtract(int32_t a, int32_t b);
int32_t Multiply(int32_t a, int32_t b);
int32_t Negate(int32_t a);
int32_t Div(int32_t a, int32_t b);  // quotient truncated toward zero
int32_t Mod(int32_t a, int32_t b);  // remainder with the sign of a
// Shifts by (count AND 31); a right shift brings in zeros.
int32_t Shl(int32_t a, int32_t count);
int32_t Shr(int32_t a, int32_t count);

// The result of a floating-point operation, checked.
double Checked(double result);
double Divide(double a, double b);
// a to the power b, for zero and negative bases too as far as the power is a real number
// (0^2 = 0, (-2)^3 = -8); computed directly rather than as exp(ln(a) * b), so that whole
// powers are exact (2^3 = 8).
double Power(double a, double b);
double Ln(double a);
double Sqrt(double a);
double Exp(double a);

// Toward zero, and to the nearest with halves to even; a value beyond 32 bits raises
// EIntOverflow, NaN EInvalidOp.
int32_t TruncToInt(double a);
int32_t RoundToInt(double a);

}  // namespace ExprArithmetic
