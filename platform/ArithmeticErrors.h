// The class library's arithmetic errors. Where the hardware would trap (integer division by
// zero) or quietly produce an infinity or NaN, engine code raises one of these instead, so
// no calculation can end the process or pass a non-number on.
#pragma once

#include "platform/Exception.h"

// Integer faults.
class EIntError : public Exception {
 public:
  using Exception::Exception;
};

class EDivByZero : public EIntError {
 public:
  EDivByZero() : EIntError("Division by zero") {}
};

class EIntOverflow : public EIntError {
 public:
  EIntOverflow() : EIntError("Integer overflow") {}
};

// Floating-point faults.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};
