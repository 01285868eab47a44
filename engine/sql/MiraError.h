// The SQL processor's exception: syntax, semantic and result errors, with a fixed message
// text (formatted where the text has placeholders).
#pragma once

#include "platform/Exception.h"

class EMiraError : public Exception {
 public:
  using Exception::Exception;
};
