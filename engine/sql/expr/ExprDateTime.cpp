/*
 * Date-time functions over float serials: one decoded part, formatted text, the current time, and
 * a text parsed by a short date format. The constructors check the argument count where there are
 * arguments.
 */
#include "engine/sql/expr/ExprDateTime.h"

#include "engine/sql/expr/ExprArithmetic.h"
#include "platform/DateTime.h"
#include "platform/DateTimeFormat.h"
#include "platform/Exception.h"

namespace {

// Indexed by Part, in the enum's order, only to name the function in count errors.
const char* const PartNames[] = {"YEAR", "MONTH", "DAY", "HOUR", "MIN", "SEC", "MSEC"};

}  // namespace

TDecodeDateTimeExpr::TDecodeDateTimeExpr(std::unique_ptr<TParameterList> params, Part part)
    : TFunction(std::move(params)), FPart(part) {
  RequireParams(1, PartNames[part]);
}

int32_t TDecodeDateTimeExpr::GetAsInteger() const {
  // The argument is read as a float and passed through ExprArithmetic::Checked; every part comes
  // from the same single decoding.
  DateTimeParts p = DecodeDateTime(ExprArithmetic::Checked(Param(0).GetAsFloat()));
  switch (FPart) {
    case dpYear:
      return p.Year;
    case dpMonth:
      return p.Month;
    case dpDay:
      return p.Day;
    case dpHour:
      return p.Hour;
    case dpMin:
      return p.Minute;
    case dpSec:
      return p.Second;
    case dpMSec:
      return p.Millisecond;
  }
  return 0;
}

TFormatDateTimeExpr::TFormatDateTimeExpr(std::unique_ptr<TParameterList> params)
    : TFunction(std::move(params)) {
  RequireParams(2, "FORMATDATETIME");
}

std::string TFormatDateTimeExpr::GetAsString() const {
  return FormatDateTime(Param(0).GetAsString(), ExprArithmetic::Checked(Param(1).GetAsFloat()));
}

double TNowExpr::GetAsFloat() const {
  return Now();
}

TStrToDateExpr::TStrToDateExpr(std::unique_ptr<TParameterList> params, TErrorHandler onError,
                               std::string shortDateFormat)
    : TFunction(std::move(params)),
      FOnError(std::move(onError)),
      FShortDateFormat(std::move(shortDateFormat)) {
  RequireParams(1, "STRTODATE");
}

double TStrToDateExpr::GetAsFloat() const {
  std::string text = Param(0).GetAsString();
  try {
    return StrToDateByFormat(text, FShortDateFormat);
  } catch (const EConvertError& e) {
    if (FOnError) FOnError(e.Message());
    return 0;
  }
}
