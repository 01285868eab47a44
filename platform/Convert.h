// The class library's conversions between numbers, date-times and their texts, as fields,
// parameters and variants use them: number texts (NumberText.h) and pictures
// (FormatFloat.h) with the process-wide separators of FormatSettings(), so that code which
// needs fixed ones (an SQL statement, always "." and ",") can set them for a while and
// restore them, and date-time texts in the fixed forms of DateTime.h: "yyyy-mm-dd",
// "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" (seconds and milliseconds optional when reading).
// Dates typed by a short date picture are read by StrToDateByFormat (DateTimeFormat.h).
// Failures raise EConvertError naming the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/FormatFloat.h"
#include "platform/FormatSettings.h"
#include "platform/NumberText.h"

// Dates from year 1 to 9999 only; a time of day below 24:00.
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
// A date with an optional time ("T" or blanks between them), or a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
