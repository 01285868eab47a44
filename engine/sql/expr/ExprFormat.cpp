/*
 * Builds FORMATFLOAT and FORMAT. Both constructors check the argument count. FORMAT converts each
 * value according to its expression type into a formatter argument.
 */
#include "engine/sql/expr/ExprFormat.h"

#include <string>
#include <vector>

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"
#include "platform/FormatFloat.h"

TFormatFloatExpr::TFormatFloatExpr(std::unique_ptr<TParameterList> params)
    : TFunction(std::move(params)) {
  RequireParams(2, "FORMATFLOAT");
}

std::string TFormatFloatExpr::GetAsString() const {
  return FormatFloat(Param(0).GetAsString(), Param(1).GetAsFloat());
}

TFormatExpr::TFormatExpr(std::unique_ptr<TParameterList> params) : TFunction(std::move(params)) {
  if (ParamCount() < 1) throw EExpression(Format(ExprMessages::ParametersInvalid, {"FORMAT"}));
}

std::string TFormatExpr::GetAsString() const {
  std::string format = Param(0).GetAsString();
  int count = ParamCount() - 1;
  // FORMAT with 25 values passes only the first 20; the rest are never read.
  if (count > MaxValues) count = MaxValues;
  // The texts must outlive the arguments that view them.
  std::vector<std::string> texts(static_cast<size_t>(count));
  std::vector<FormatArg> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TExpression& p = Param(i + 1);
    switch (p.GetExprType()) {
      case ttString:
        // Strings are cut by substr, so by bytes. Because texts was sized once up front, its
        // elements never move while args refers to them.
        texts[static_cast<size_t>(i)] = p.GetAsString().substr(0, MaxStringArgument);
        args.emplace_back(texts[static_cast<size_t>(i)]);
        break;
      case ttFloat:
        args.emplace_back(p.GetAsFloat());
        break;
      case ttInteger:
        args.emplace_back(p.GetAsInteger());
        break;
      case ttBoolean:
        args.push_back(FormatArg::Boolean(p.GetAsBoolean()));
        break;
    }
  }
  return Format(format, std::span<const FormatArg>(args));
}
