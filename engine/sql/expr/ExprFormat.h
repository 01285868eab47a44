// Formatting functions with the class library's rules ("." as decimal separator).
#pragma once

#include <memory>

#include "engine/sql/expr/Expression.h"

// FORMATFLOAT(picture, number).
class TFormatFloatExpr : public TFunction {
 public:
  explicit TFormatFloatExpr(std::unique_ptr<TParameterList> params);
  std::string GetAsString() const override;
  TExprType GetExprType() const override { return ttString; }
};

// FORMAT(format, values...): at most the first 20 values are passed, each by its type;
// strings are cut to 255 characters, booleans stay booleans (which no placeholder takes).
class TFormatExpr : public TFunction {
 public:
  static constexpr int MaxValues = 20;
  static constexpr size_t MaxStringArgument = 255;

  explicit TFormatExpr(std::unique_ptr<TParameterList> params);
  std::string GetAsString() const override;
  TExprType GetExprType() const override { return ttString; }
};
