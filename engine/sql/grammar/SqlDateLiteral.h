// Dates written in statement texts (#12/31/2001#), read under a short date format such as
// "m/d/yyyy" or "dd.mm.yyyy": the order of day, month and year is the order of the first
// d, m and y in the format, the separator is the format's first character that is no letter. The
// format is passed in, never set process-wide, so that a statement cannot change how anything else
// reads dates.
#pragma once

#include <string_view>

#include "platform/DateTime.h"

// The short date format of statements when none is set.
inline constexpr std::string_view DefaultSqlDateFormat = "m/d/yyyy";

// Three numbers in the format's order and separated by its separator, blanks around the
// whole allowed; a year of one or two digits is 2000-2049 (0-49) or 1950-1999 (50-99).
// Anything else, or a day that the month does not have, raises EConvertError
// "'<text>' is not a valid date". An empty format means DefaultSqlDateFormat.
TDateTime SqlDateFromText(std::string_view text, std::string_view format);
