// Date-time functions. Date-times are the class library's serials: days since 30 December
// 1899, the fraction being the time of day.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/sql/expr/Expression.h"

// YEAR 0, MONTH 1, DAY 2, HOUR 3, MIN 4, SEC 5, MSEC 6 of one date-time argument.
class TDecodeDateTimeExpr : public TFunction {
 public:
  enum Part { dpYear = 0, dpMonth, dpDay, dpHour, dpMin, dpSec, dpMSec };

  TDecodeDateTimeExpr(std::unique_ptr<TParameterList> params, Part part);
  int32_t GetAsInteger() const override;
  TExprType GetExprType() const override { return ttInteger; }

 private:
  Part FPart;
};

// FORMATDATETIME(format, date-time).
class TFormatDateTimeExpr : public TFunction {
 public:
  explicit TFormatDateTimeExpr(std::unique_ptr<TParameterList> params);
  std::string GetAsString() const override;
  TExprType GetExprType() const override { return ttString; }
};

// NOW: the current local date-time.
class TNowExpr : public TFunction {
 public:
  TNowExpr() : TFunction(nullptr) {}
  double GetAsFloat() const override;
  TExprType GetExprType() const override { return ttFloat; }
};

// A text read as a date by the short date format (filter texts). A text that is no date
// reads as 0 after `onError` (when set) has been given the conversion message, which the
// filter's owner shows to the user.
class TStrToDateExpr : public TFunction {
 public:
  using TErrorHandler = std::function<void(const std::string& message)>;

  TStrToDateExpr(std::unique_ptr<TParameterList> params, TErrorHandler onError,
                 std::string shortDateFormat = "m/d/yyyy");
  double GetAsFloat() const override;
  TExprType GetExprType() const override { return ttFloat; }

 private:
  TErrorHandler FOnError;
  std::string FShortDateFormat;
};
