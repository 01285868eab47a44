// The class library's conversions between numbers, date-times and their texts, as fields,
// parameters and variants use them. Number texts use the process-wide separators of
// FormatSettings(), so that code which needs fixed ones (an SQL statement, always "." and
// ",") can set them for a while and restore them. Date-time texts use the fixed forms of
// DateTime.h: "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" (seconds and milliseconds
// optional when reading). Failures raise EConvertError naming the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
};

// The process-wide settings (GUI thread only).
TFormatSettings& FormatSettings();

// General format with up to 15 significant digits: "0.1", "0.0001", "1234567", "1.5E20",
// "1E-5";
// "NAN", "INF" and "-INF" for values that are not finite.
std::string FloatToStr(double value);
// Blanks around the number are allowed; the decimal separator is the current one; an
// exponent is allowed; values beyond the range of a double are refused.
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text);
bool TryStrToInt64(std::string_view text, int64_t& value);
int64_t StrToInt64(std::string_view text);
int32_t StrToInt(std::string_view text);

// The class library's number formats: up to three sections "positive;negative;zero" of
// digit placeholders "0" (always shown) and "#" (shown when significant), one decimal point
// ".", a thousands flag ",", and literal text in quotes or around the placeholders.
// Rounding is half away from zero on the decimal value; the separators are the current
// ones. A format without placeholders gives its literal text; an empty format gives
// FloatToStr.
std::string FormatFloat(std::string_view format, double value);

// Dates from year 1 to 9999 only; a time of day below 24:00.
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
// A date with an optional time ("T" or blanks between them), or a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
