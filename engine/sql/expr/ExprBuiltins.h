// The built-in functions of the expression language, by name.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/expr/Expression.h"

// The node for a call of the built-in function `name` (upper case) with `params` (nullptr
// for no arguments), which it takes over; nullptr, with `params` left alone, when `name` is
// no built-in function. Raises the function's argument errors that are checked when a node
// is built.
std::unique_ptr<TExpression> MakeBuiltinFunction(const std::string& name,
                                                 std::unique_ptr<TParameterList>& params);
