// The class library's format settings: the separators and pictures that number and
// date-time texts follow. One process-wide set (GUI thread only) serves the conversions
// that take none explicitly; code that needs fixed ones for a while (an SQL statement runs
// with "." and ",") sets them and restores them afterwards. The defaults are fixed English
// ones, never the machine's locale.
#pragma once

#include <string>

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
};

// The process-wide settings.
TFormatSettings& FormatSettings();
