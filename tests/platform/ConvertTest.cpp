/*
 * Checks text conversion of numbers and dates, the native byte forms of date fields, Variant
 * conversions and refusals, TMemoryStream, and TParams' SQL parameter parsing. The decimal and
 * thousand separators are process-wide state reached through FormatSettings(). Tests that change
 * them do so through TSeparators, so every later test sees the defaults again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/ComponentText.h"
#include "platform/Convert.h"
#include "platform/Stream.h"
#include "platform/Variant.h"
#include "platform/data/FieldData.h"
#include "platform/data/Params.h"

namespace {

// Restores the process-wide separators however a test ends.
struct TSeparators {
  // The whole settings object is copied before the constructor body runs, so the destructor puts
  // back every field, including ones the constructor does not touch.
  TFormatSettings Saved = FormatSettings();
  TSeparators(char decimal, char thousand) {
    FormatSettings().DecimalSeparator = decimal;
    FormatSettings().ThousandSeparator = thousand;
  }
  // Runs also when a failed ASSERT returns early or an exception leaves the test.
  ~TSeparators() { FormatSettings() = Saved; }
};

}  // namespace

TEST(ConvertTest, FloatToStrUsesFifteenDigits) {
  // Fifteen significant digits: 1/3 prints fifteen threes. Exponent form appears below 1e-4 and
  // from 1e15 on, while the 15-digit 123456789012345 stays plain.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1234567, "1234567"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e20, "1.5E20"},
      {1e15, "1E15"},
      {123456789012345, "123456789012345"},
      {1.0 / 3, "0.333333333333333"},
      {std::nan(""), "NAN"},
      {-INFINITY, "-INF"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text) << value;
  TSeparators comma(',', ' ');
  // Only the decimal separator is substituted. No thousand grouping shows up in FloatToStr's
  // output.
  EXPECT_EQ(FloatToStr(-2.5), "-2,5");
}

TEST(ConvertTest, TextToNumbers) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Value;
  };
  // Surrounding spaces, one sign, a leading or trailing dot, and an exponent are accepted.
  // Infinity and NaN words, hex, out-of-range values, doubled signs and trailing text are
  // rejected.
  const std::vector<TCase> floats = {
      {"1.5", true, 1.5},  {" -2 ", true, -2},   {"+3.", true, 3},   {".5", true, 0.5},
      {"1e3", true, 1000}, {"1E-2", true, 0.01}, {"", false, 0},     {".", false, 0},
      {"1,5", false, 0},   {"1e", false, 0},     {"inf", false, 0},  {"nan", false, 0},
      {"1e400", false, 0}, {"0x10", false, 0},   {"1.5x", false, 0}, {"--1", false, 0},
  };
  for (const TCase& c : floats) {
    // Starts at -1 and is compared only on success.
    double value = -1;
    EXPECT_EQ(TryStrToFloat(c.Text, value), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
    }
  }
  {
    TSeparators comma(',', '.');
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("1,5", value));
    EXPECT_DOUBLE_EQ(value, 1.5);
    // With ',' as the decimal separator, '.' is refused even though it is the thousand separator,
    // so grouping is not skipped while parsing.
    EXPECT_FALSE(TryStrToFloat("1.5", value));
  }
  EXPECT_THROW(StrToFloat("x"), EConvertError);

  int64_t n = 0;
  EXPECT_TRUE(TryStrToInt64(" +12 ", n));
  EXPECT_EQ(n, 12);
  // The exact int64 limits: the minimum parses, and one past the maximum fails.
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", n));
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", n));
  EXPECT_FALSE(TryStrToInt64("1.0", n));
  EXPECT_FALSE(TryStrToInt64("+-1", n));
  EXPECT_FALSE(TryStrToInt64("", n));
  // StrToInt is 32-bit. One past 2147483647 throws, and the message quotes the input.
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  try {
    StrToInt("2147483648");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2147483648' is not a valid integer value");
  }
}

TEST(ConvertTest, FormatFloatFormats) {
  struct TCase {
    const char* Format;
    double Value;
    const char* Text;
  };
  // Rounding is half away from zero (1.25 to 1.3, -1.25 to -1.3), and -0.04 prints as "0.0" with
  // no sign. '#' drops unneeded digits, so 0.5 gives ".5". After ';' come the sections for
  // negatives (printed without the sign) and for zero. 0.01 takes the zero section because it
  // rounds to 0.0. A format with no digit placeholders prints literally, and an empty one falls
  // back to general output.
  const std::vector<TCase> cases = {
      {"0.0", 1.25, "1.3"},
      {"0.0", -1.25, "-1.3"},
      {"0.0", 0.04, "0.0"},
      {"0.0", -0.04, "0.0"},
      {"0", 2.5, "3"},
      {"#.##", 0.5, ".5"},
      {"#.##", 1, "1"},
      {"0.00#", 1.2345, "1.235"},
      {"0.00#", 1.2, "1.20"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"000", 7, "007"},
      {"0 'kg'", 12, "12 kg"},
      {"\"EUR \"0.00", 3, "EUR 3.00"},
      {"0;(0)", -5, "(5)"},
      {"0;(0);zero", 0, "zero"},
      {"0.0;-0.0;nothing", 0.01, "nothing"},
      {"none", 5, "none"},
      {"", 2.5, "2.5"},
  };
  for (const TCase& c : cases) EXPECT_EQ(FormatFloat(c.Format, c.Value), c.Text) << c.Format;
  TSeparators polish(',', ' ');
  // Both separators swap: 1234.56 becomes "1 234,6".
  EXPECT_EQ(FormatFloat("#,##0.0", 1234.56), "1 234,6");
}

TEST(ConvertTest, DatesAndTimesFromText) {
  TDateTime value = 0;
  // Dates must be strict ISO with '-' separators, valid for their month and leap year, and within
  // years 1 to 9999.
  EXPECT_TRUE(TryStrToDate("2024-02-29", value));
  EXPECT_EQ(DateToStr(value), "2024-02-29");
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "0000-01-01", "10000-01-01",
                          "2024-1-", "2024/01/01", "2024-01-01 10:00"}) {
    EXPECT_FALSE(TryStrToDate(bad, value)) << bad;
  }
  // Seconds may carry a fraction: 23:59:59.5 is (86400 - 0.5) / 86400 of a day. Hour 24 and minute
  // 60 are rejected.
  EXPECT_TRUE(TryStrToTime("23:59:59.5", value));
  EXPECT_NEAR(value, (86400 - 0.5) / 86400.0, 1e-9);
  EXPECT_FALSE(TryStrToTime("24:00", value));
  EXPECT_FALSE(TryStrToTime("12:60", value));
  // A 'T' separator is accepted and output adds seconds. A bare time has day 0, so 07:30 is 7.5 /
  // 24 = 0.3125.
  EXPECT_TRUE(TryStrToDateTime("2024-01-02T03:04", value));
  EXPECT_EQ(DateTimeToStr(value), "2024-01-02 03:04:00");
  EXPECT_TRUE(TryStrToDateTime("07:30", value));
  EXPECT_DOUBLE_EQ(value, 0.3125);
  EXPECT_FALSE(TryStrToDateTime("2024-01-02 03", value));
  EXPECT_THROW(StrToDateTime("soon"), EConvertError);
}

TEST(ConvertTest, NativeDateTimeForms) {
  using namespace fielddata;
  uint8_t buffer[8];
  // ftDate stores a 4-byte day number: 0.75 becomes day DateDelta, and the fraction is lost, so it
  // reads back as 0.
  DateTimeToNative(ftDate, 0.75, buffer);
  int32_t day = 0;
  std::memcpy(&day, buffer, 4);
  EXPECT_EQ(day, DateDelta);
  EXPECT_DOUBLE_EQ(NativeToDateTime(ftDate, buffer), 0);
  // ftTime stores 4-byte milliseconds since midnight: the .75 of 45000.75 is 18 hours, and the
  // date part is dropped.
  DateTimeToNative(ftTime, 45000.75, buffer);
  int32_t ms = 0;
  std::memcpy(&ms, buffer, 4);
  EXPECT_EQ(ms, 18 * 3600 * 1000);
  // ftDateTime stores an 8-byte double of milliseconds: 1.5 is DateDelta + 1 whole days plus half
  // a day.
  DateTimeToNative(ftDateTime, 1.5, buffer);
  double stamp = 0;
  std::memcpy(&stamp, buffer, 8);
  EXPECT_DOUBLE_EQ(stamp, (DateDelta + 1.0) * MSecsPerDay + MSecsPerDay / 2);
  EXPECT_DOUBLE_EQ(NativeToDateTime(ftDateTime, buffer), 1.5);
  // A fraction that rounds to a whole day is the next midnight.
  EXPECT_EQ(DateTimeToTimeStamp(0.9999999999).Date, DateDelta + 1);
  EXPECT_THROW(DateTimeToNative(ftDateTime, 1e10, buffer), EConvertError);
  EXPECT_THROW(DateTimeToNative(ftDateTime, NAN, buffer), EConvertError);
  // Damaged native values read as 0, never as something out of range.
  const int32_t badDay = -5;
  std::memcpy(buffer, &badDay, 4);
  EXPECT_EQ(NativeToDateTime(ftDate, buffer), 0);
  const double badStamp = NAN;
  std::memcpy(buffer, &badStamp, 8);
  EXPECT_EQ(NativeToDateTime(ftDateTime, buffer), 0);

  // A fixed seed keeps the run repeatable. The tolerance is half a millisecond, since the native
  // form holds whole milliseconds, plus slack for floating error.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> range(MinDateTime, MaxDateTime - 1);
  for (int i = 0; i < 2000; ++i) {
    const double value = range(random);
    DateTimeToNative(ftDateTime, value, buffer);
    ASSERT_NEAR(NativeToDateTime(ftDateTime, buffer), value, 0.5 / MSecsPerDay + 1e-9) << value;
  }
}

TEST(VariantTest, ConversionsAndRefusals) {
  // A string "2.5" gives 2 while the double 3.5 rounds to 4. Day 1.5 prints as 1899-12-31 noon, so
  // day 0 is 1899-12-30. An empty Variant reads as integer 0, yet Null().AsString() throws.
  EXPECT_EQ(Variant(12).AsString(), "12");
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant("2.5").AsInteger(), 2);
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_DOUBLE_EQ(Variant("1e3").AsFloat(), 1000);
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_EQ(Variant::FromDateTime(1.5).AsString(), "1899-12-31 12:00:00");
  EXPECT_DOUBLE_EQ(Variant("1899-12-31 12:00").AsDateTime(), 1.5);
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_TRUE(Variant().IsNull());
  EXPECT_TRUE(Variant::Null().IsNull());
  EXPECT_FALSE(Variant(0).IsNull());

  try {
    Variant("abc").AsInteger();
    ADD_FAILURE();
  } catch (const EVariantError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Integer)");
  }
  EXPECT_THROW(Variant::Null().AsString(), EVariantError);
  EXPECT_THROW(Variant(1e300).AsInteger(), EVariantError);
  EXPECT_THROW(Variant(true).AsDateTime(), EVariantError);
  EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);

  const Variant array = Variant::Array({1, "two", Variant::Null()});
  EXPECT_EQ(array.ArrayCount(), 3);
  EXPECT_EQ(array[1].AsString(), "two");
  EXPECT_THROW(array[3], EVariantError);
  EXPECT_THROW(Variant(1)[0], EVariantError);
  EXPECT_THROW(array.AsString(), EVariantError);
  EXPECT_TRUE(array == Variant::Array({1, "two", Variant::Null()}));
  // Equality also compares the type, so integer 1 and double 1.0 differ.
  EXPECT_FALSE(Variant(1) == Variant(1.0));
}

TEST(StreamTest, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream stream;
  stream.WriteString("hello");
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Position(), 5);
  // Writing two bytes before the end overwrites "lo" and grows the stream to 10 bytes.
  stream.Seek(-2, soEnd);
  stream.WriteString("LOWORLD");
  EXPECT_EQ(stream.Size(), 10);
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadString(), "helLOWORLD");
  char buffer[4];
  stream.SetPosition(8);
  // Read returns what it got, as few as 2 or even 0. ReadBuffer throws when it cannot fill the
  // whole count.
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  stream.SetPosition(100);  // beyond the end: reads nothing
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
  EXPECT_THROW(stream.Seek(-1, soBeginning), EReadError);
  // Shrinking below the position pulls the position back to the new size.
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);

  TMemoryStream copy;
  // A count of 0 copies the whole source from its start, even though the source position is 3.
  EXPECT_EQ(copy.CopyFrom(stream, 0), 3);
  copy.SetPosition(0);
  EXPECT_EQ(copy.ReadString(), "hel");
  TMemoryStream loaded;
  loaded.LoadFromStream(copy);
  EXPECT_EQ(loaded.Position(), 0);
  EXPECT_EQ(loaded.Bytes().size(), 3u);
}

TEST(ParamsTest, ParseSqlFindsParameters) {
  TParams params;
  // With true, each ':name' becomes '?' and each distinct name is listed once, so the two ':id'
  // give one parameter. A quoted name may hold spaces. Colons inside string literals are left
  // alone, "::" collapses to ':', and a lone ':' stays.
  const std::string sql = params.ParseSQL(
      "select * from T where a = :id and b = :\"Long name\" and c = ':notone' and d::e and f = :id "
      "and g = : and h = :Name_2",
      true);
  EXPECT_EQ(sql,
            "select * from T where a = ? and b = ? and c = ':notone' and d:e and f = ? and g = : "
            "and h = ?");
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[0].Name, "id");
  EXPECT_EQ(params[1].Name, "Long name");
  EXPECT_EQ(params[2].Name, "Name_2");

  // Lookup ignores case. Setting a value fixes DataType and marks the parameter Bound.
  params.ParamByName("ID").SetAsInteger(5);
  EXPECT_EQ(params[0].DataType, ftInteger);
  EXPECT_TRUE(params[0].Bound);
  EXPECT_EQ(params[0].AsString(), "5");
  EXPECT_THROW(params.ParamByName("nope"), EDatabaseError);
  EXPECT_EQ(params.FindParam("nope"), nullptr);

  TParams other;
  other.ParseSQL(":id :extra", true);
  // Values are matched by name, so ":extra", which params lacks, stays unbound. Assign copies the
  // whole list.
  other.AssignValues(params);
  EXPECT_EQ(other[0].AsInteger(), 5);
  EXPECT_FALSE(other[1].Bound);
  TParams copy;
  copy.Assign(params);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[0].AsInteger(), 5);
}
