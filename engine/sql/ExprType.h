// The type of an expression value and of a result or sort column.
#pragma once

#include <cstdint>

enum TExprType : int32_t { ttString = 0, ttFloat = 1, ttInteger = 2, ttBoolean = 3 };
