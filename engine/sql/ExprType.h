// The type of an expression value and of a result or sort column. The order matters: a
// binary operator works in the smaller of its operands' types, so values widen only, from
// Boolean through Integer and Float to String.
#pragma once

#include <cstdint>

enum TExprType : int32_t { ttString = 0, ttFloat = 1, ttInteger = 2, ttBoolean = 3 };

// "String", "Float", "Integer", "Boolean": the names used in messages.
const char* ExprTypeName(TExprType type);
