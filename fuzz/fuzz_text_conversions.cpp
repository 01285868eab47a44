// Texts from the fuzzer through the class library's conversions: numbers, date-times,
// number formats, variants and the parameter scanner of statements. The first byte picks
// the decimal separator ("." or ",").
//
// Beyond "no crash": every number or date-time a conversion accepts is finite and in range,
// its text converts back, and the parameter scanner never makes its text longer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Convert.h"
#include "platform/Variant.h"
#include "platform/data/FieldData.h"
#include "platform/data/Params.h"

namespace {

void Finding(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: '%s'\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FormatSettings().DecimalSeparator = (data[0] & 1) ? ',' : '.';
  FormatSettings().ThousandSeparator = (data[0] & 1) ? '.' : ',';
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  double number = 0;
  if (TryStrToFloat(text, number)) {
    if (!std::isfinite(number)) Finding("not finite", text);
    double again = 0;
    if (!TryStrToFloat(FloatToStr(number), again)) Finding("FloatToStr does not read back", text);
  }
  int64_t integer = 0;
  if (TryStrToInt64(text, integer) && StrToInt64(std::to_string(integer)) != integer)
    Finding("integer does not read back", text);
  TDateTime moment = 0;
  if (TryStrToDateTime(text, moment)) {
    if (moment < fielddata::MinDateTime || moment >= fielddata::MaxDateTime)
      Finding("date-time out of range", text);
    uint8_t native[8];
    fielddata::DateTimeToNative(ftDateTime, moment, native);
    if (std::fabs(fielddata::NativeToDateTime(ftDateTime, native) - moment) > 1e-6)
      Finding("date-time does not survive its native form", text);
  }
  for (double value : {0.0, -1234.5678, 1e300, 0.5}) FormatFloat(text, value);

  const Variant variant(text);
  try {
    variant.AsInteger();
  } catch (const EVariantError&) {
  }
  try {
    variant.AsDateTime();
  } catch (const EVariantError&) {
  }

  TParams params;
  if (params.ParseSQL(text, true).size() > text.size()) Finding("ParseSQL grew the text", text);
  return 0;
}
