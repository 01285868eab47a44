// The class library's date-time texts by pictures, under the given format settings (by
// default the process-wide ones, whose names are English and never the machine's locale).
//
// FormatDateTime picture specifiers, case-insensitive: c (short date, then the long time
// unless the time is midnight), d dd ddd dddd ddddd dddddd (day, two-digit day, short and
// long day name, short and long date), m mm mmm mmmm (month, or minute directly after an
// hour specifier), yy yyyy, h hh, n nn, s ss, z zzz, t tt (short and long time), am/pm a/p
// ampm (12-hour clock for every hour of the picture), / and : (the separators), and text in
// single or double quotes. Any other character is copied. An empty picture is "c".
#pragma once

#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());

// A date typed by the order of day, month and year in `shortDateFormat` ("m/d/yyyy"), its
// parts separated by `dateSeparator`, blanks allowed around them; without the year part the
// current year is taken, and a one- or two-digit year falls within 50 years before or after
// the current year. Anything else raises EConvertError "'%s' is not a valid date".
// (The dataset framework's fixed "yyyy-mm-dd" texts are read by StrToDate of Convert.h.)
TDateTime StrToDateByFormat(std::string_view text, std::string_view shortDateFormat = "m/d/yyyy",
                            char dateSeparator = '/');
