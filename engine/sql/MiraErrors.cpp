/*
 * Builds both SQL exception types from a Format pattern and its arguments, and defines the message
 * text for text that does not compile.
 */
#include "engine/sql/MiraErrors.h"

EMiraError EMiraError::CreateFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  return EMiraError(Format(format, args));
}

EExpression EExpression::CreateFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  return EExpression(Format(format, args));
}

const char* const SPositionError = " %s at line : %d, Column: %d, token: %s";
