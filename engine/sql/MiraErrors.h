// The SQL processor's two exceptions. EMiraError carries syntax, semantic and result-set
// failures of statements; EExpression carries type and argument failures of expressions.
// Both are plain message carriers of the class library's exception family.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Format.h"

class EMiraError : public Exception {
 public:
  using Exception::Exception;
  // The message made by Format from a resource text such as "Field %s was not found".
  static EMiraError CreateFmt(std::string_view format, std::initializer_list<FormatArg> args);
};

class EExpression : public Exception {
 public:
  using Exception::Exception;
  static EExpression CreateFmt(std::string_view format, std::initializer_list<FormatArg> args);
};

// The message of a text that does not compile, from the parser's message, the line, the
// zero-based column and the text of the offending token.
extern const char* const SPositionError;
