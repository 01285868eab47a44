/*
 * Implements the base readings that every expression node inherits. Each converts from a narrower
 * type the node answers, through the node's own virtual readings, and otherwise raises EExpression
 * naming the node's type. Float is read through GetAsInteger and Integer through GetAsBoolean, so
 * a Boolean node needs only GetAsBoolean to be readable as all four types.
 */
#include "engine/sql/expr/Expression.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

namespace {

// Marked noreturn so the readings may end in it without a return value.
[[noreturn]] void CannotRead(const char* message, TExprType type) {
  throw EExpression(Format(message, {ExprTypeName(type)}));
}

}  // namespace

std::string TExpression::GetAsString() const {
  TExprType type = GetExprType();
  switch (type) {
    case ttFloat:
      return FloatToStr(GetAsFloat());
    case ttInteger:
      return IntToStr(GetAsInteger());
    case ttBoolean:
      return GetAsBoolean() ? "TRUE" : "FALSE";
    default:
      CannotRead(ExprMessages::CannotReadAsString, type);
  }
}

double TExpression::GetAsFloat() const {
  TExprType type = GetExprType();
  if (type == ttInteger || type == ttBoolean) return GetAsInteger();
  CannotRead(ExprMessages::CannotReadAsFloat, type);
}

int32_t TExpression::GetAsInteger() const {
  TExprType type = GetExprType();
  if (type == ttBoolean) return GetAsBoolean() ? 1 : 0;
  CannotRead(ExprMessages::CannotReadAsInteger, type);
}

bool TExpression::GetAsBoolean() const {
  CannotRead(ExprMessages::CannotReadAsBoolean, GetExprType());
}

void TFunction::RequireParams(int count, const char* name) const {
  if (ParamCount() != count) throw EExpression(Format(ExprMessages::ParametersInvalid, {name}));
}

std::unique_ptr<TParameterList> MakeParams(std::vector<std::unique_ptr<TExpression>> items) {
  auto params = std::make_unique<TParameterList>();
  for (auto& item : items) params->Add(std::move(item));
  return params;
}
