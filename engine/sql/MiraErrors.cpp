#include "engine/sql/MiraErrors.h"

EMiraError EMiraError::CreateFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  return EMiraError(Format(format, args));
}

EExpression EExpression::CreateFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  return EExpression(Format(format, args));
}
