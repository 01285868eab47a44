/*
 * Checks that FormatDateTime turns date-time serials into text by picture strings and that
 * StrToDateByFormat reads dates back, raising EConvertError on malformed text. Each picture case
 * runs through one loop. Each bad date must give the exact message that quotes the input.
 */
#include "platform/DateTimeFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"

TEST(DateTimeFormatTest, Pictures) {
  TDateTime afternoon = EncodeDateTime({2001, 12, 31, 13, 5, 9, 7});
  TDateTime midnight = EncodeDateTime({2024, 2, 29, 0, 0, 0, 0});
  struct Case {
    const char* Picture;
    TDateTime Value;
    const char* Expected;
  };
  // Midnight on a leap day exposes the edge cases. The "c" and empty pictures print only the date
  // when the time part is zero. Serial 0 falls in 1899, serial -1 is a Friday, and characters
  // without a meaning, such as x, # and q, pass through unchanged.
  const std::vector<Case> cases = {
      {"yyyy-mm-dd hh:nn:ss.zzz", afternoon, "2001-12-31 13:05:09.007"},
      {"d/m/yy h:n:s z", afternoon, "31/12/01 13:5:9 7"},
      {"ddd dddd mmm mmmm", afternoon, "Mon Monday Dec December"},
      {"ddddd", afternoon, "12/31/2001"},
      {"dddddd", afternoon, "Monday, December 31, 2001"},
      {"hh:mm", afternoon, "13:05"},  // m after an hour is the minute
      {"h:nn am/pm", afternoon, "1:05 pm"},
      {"h:nn AM/PM", midnight, "12:00 AM"},
      {"h a/p", afternoon, "1 p"},
      {"hh ampm", afternoon, "01 PM"},
      {"t", afternoon, "1:05 PM"},
      {"tt", afternoon, "1:05:09 PM"},
      {"c", afternoon, "12/31/2001 1:05:09 PM"},
      {"c", midnight, "2/29/2024"},
      {"", midnight, "2/29/2024"},
      {"'Day' d \"of\" mmmm", midnight, "Day 29 of February"},
      {"YYYY.MM.DD", midnight, "2024.02.29"},
      {"yyyy", 0, "1899"},
      {"dddd", -1, "Friday"},
      {"yyyy/mm/dd yy", -700000, "-0017/06/18 -17"},
      {"x#q", midnight, "x#q"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.Picture, c.Value), c.Expected) << c.Picture;
}

TEST(DateTimeFormatTest, StrToDate) {
  // 37256 is the serial of 31 December 2001, as the three formats below agree.
  EXPECT_EQ(StrToDateByFormat("12/31/2001"), 37256);
  EXPECT_EQ(StrToDateByFormat(" 1 / 2 / 2003 "), EncodeDateTime({2003, 1, 2, 0, 0, 0, 0}));
  EXPECT_EQ(StrToDateByFormat("31.12.2001", "dd.mm.yyyy", '.'), 37256);
  EXPECT_EQ(StrToDateByFormat("2001-12-31", "yyyy-mm-dd", '-'), 37256);
  EXPECT_EQ(StrToDateByFormat("2001  12 31", "yyyy mm dd", ' '), 37256);
  EXPECT_EQ(StrToDateByFormat("2/29/2024"), EncodeDateTime({2024, 2, 29, 0, 0, 0, 0}));
  // A missing year takes the current one. A two-digit year resolves to a year ending in 01 within
  // 50 years of now, so these checks hold whenever they run.
  int year = DecodeDateTime(Now()).Year;
  EXPECT_EQ(DecodeDateTime(StrToDateByFormat("3/4")).Year, year);
  int twoDigit = DecodeDateTime(StrToDateByFormat("3/4/01")).Year;
  EXPECT_EQ(twoDigit % 100, 1);
  EXPECT_LE(std::abs(twoDigit - year), 50);
  for (const char* bad : {"", "12", "13/1/2001", "2/30/2001", "2/29/2023", "1/1/10000", "a/b/c",
                          "1/1/2001/1", "1-1-2001", "0/1/2001", "1/1/2001x"}) {
    try {
      StrToDateByFormat(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid date");
    }
  }
}
