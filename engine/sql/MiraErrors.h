// The SQL processor's exceptions. EMiraError reports syntax, semantic and result errors of
// statements; EExpression reports type and argument errors of expressions. Both carry only
// their message text.
#pragma once

#include "platform/Exception.h"

class EMiraError : public Exception {
 public:
  using Exception::Exception;
};

class EExpression : public Exception {
 public:
  using Exception::Exception;
};

// The position message of a text that does not compile:
// " %s at line : %d, Column: %d, token: %s".
extern const char* const SPositionError;
