/*
 * Checks the number-text routines against tables of cases. FloatToStr writes at most 15
 * significant digits and switches to E notation for very small or very large magnitudes.
 * TryStrToFloat and TryStrToInt report validity through their return value, while StrToFloat and
 * StrToInt throw EConvertError with a message that quotes the rejected text. Each table is walked
 * in a loop that streams the case text after every expectation, so a failure names its case.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Exception.h"

using namespace platform;

TEST(NumberTextTest, FloatToStrGeneralFormat) {
  struct Case {
    double Value;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits
      {1.0 / 3, "0.333333333333333"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {-3.25e-7, "-3.25E-7"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {std::nan(""), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
  // The second argument sets the decimal separator, here a comma in place of the point.
  EXPECT_EQ(FloatToStr(2.5, ','), "2,5");
}

TEST(NumberTextTest, TextToNumbers) {
  struct FloatCase {
    const char* Text;
    bool Valid;
    double Value;
  } floats[] = {
      {"1.5", true, 1.5},   {" -2 ", true, -2}, {".5e3", true, 500}, {"7.", true, 7},
      {"1e-2", true, 0.01}, {"", false, 0},     {"-", false, 0},     {"1,5", false, 0},
      {"1e", false, 0},     {"1.5x", false, 0}, {"1e999", false, 0}, {"nan", false, 0},
  };
  for (const FloatCase& c : floats) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.Text, v), c.Valid) << c.Text;
    // The value is compared only on success, since a failed parse promises nothing about v.
    if (c.Valid) {
      EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
    }
  }
  // With ',' as separator, the text that the float table rejects now parses.
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", ','), 1.5);
  try {
    StrToFloat("abc");
    // FAIL is reached only when StrToFloat did not throw.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
  }

  struct IntCase {
    const char* Text;
    bool Valid;
    int32_t Value;
  } ints[] = {
      {"42", true, 42},
      {"  -7", true, -7},
      {"+3", true, 3},
      {"$ff", true, 255},
      {"0x10", true, 16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"", false, 0},
      {"4.5", false, 0},
      {"7 ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
  };
  for (const IntCase& c : ints) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.Text, v), c.Valid) << c.Text;
    if (c.Valid) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
}
