// Dates and times written as text in filters: "yyyy-mm-dd" (the form DateToStr writes) or
// "dd.mm.yyyy", either optionally followed by a blank and a time, or a time alone:
// "hh:nn", "hh:nn:ss" or "hh:nn:ss.zzz". Every part is range-checked (years 1 to 9999,
// real calendar days), so a text that parses names exactly one moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/DateTime.h"

struct TDateTimeText {
  bool HasDate = false;
  bool HasTime = false;
  // Year, month and day are 0 without a date; the time parts are 0 without a time.
  DateTimeParts Parts{};
};

std::optional<TDateTimeText> ParseDateTimeText(std::string_view text);

// The class library's time stamp: the day number counts from 1 January of the year 1 as
// day 1; the time is milliseconds since midnight.
constexpr int DateDelta = 693594;  // the day number of 30 December 1899, date-time 0
int DateDayNumber(const DateTimeParts& parts);
int TimeOfDayMs(const DateTimeParts& parts);
// A date-time from a day number and a time of day; before day 0 the time is subtracted,
// as date-times store them.
TDateTime TimeStampToDateTime(int64_t dayNumber, int64_t msOfDay);
// A date-time from a time stamp counted in milliseconds (day number x 86 400 000 + time of
// day), rounded to the millisecond. A value that is not finite stays so.
TDateTime TimeStampMsToDateTime(double ms);
