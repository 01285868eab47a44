#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Exception.h"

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
  EXPECT_EQ(FloatToStr(2.5, ','), "2,5");
}

TEST(NumberTextTest, FloatToStrIsTheShortestGeneralForm) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0.0, "0"},
      {2.5, "2.5"},
      {-7.0, "-7"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1.5E-7"},
      {std::nan(""), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(FloatToStr(value), expected) << value;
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
    if (c.Valid) {
      EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
    }
  }
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", ','), 1.5);
  try {
    StrToFloat("abc");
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

TEST(NumberTextTest, FloatTexts) {
  const std::vector<std::pair<const char*, double>> valid = {
      {"1.5", 1.5},  {" -.5e3 ", -500}, {"+2", 2},   {"1.", 1},        {"0", 0},
      {"1e-400", 0}, {"\t7\t", 7},      {"-0.0", 0}, {"12.5E+1", 125},
  };
  for (const auto& [text, value] : valid) EXPECT_DOUBLE_EQ(StrToFloat(text), value) << text;
  for (const char* text : {"", " ", "1,5", "1.5.2", "abc", "1e", "1e+", ".", "-", "inf", "nan",
                           "0x10", "1 2", "1e400", "--1"}) {
    double v;
    EXPECT_FALSE(TryStrToFloat(text, v)) << text;
  }
  try {
    StrToFloat("x1");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
  }
}

TEST(NumberTextTest, FloatTextsIgnoreTheProcessLocale) {
  // The GUI toolkit sets LC_NUMERIC from the user's locale; Polish writes "1,5".
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") == nullptr) GTEST_SKIP() << "no Polish locale";
  EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberTextTest, IntegerTexts) {
  const std::vector<std::pair<const char*, int32_t>> valid = {
      {"12", 12},
      {" -12", -12},
      {"+5", 5},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$FF", 255},
      {"0x10", 16},
      {"$FFFFFFFF", -1},
      {"007", 7},
  };
  for (const auto& [text, value] : valid) EXPECT_EQ(StrToInt(text), value) << text;
  for (const char* text : {"", "12 ", "1.5", "2147483648", "-2147483649", "$", "$1FFFFFFFF", "x",
                           "1e3", "--1", "$G"}) {
    int32_t v;
    EXPECT_FALSE(TryStrToInt(text, v)) << text;
  }
  try {
    StrToInt("1.5");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1.5' is not a valid integer value");
  }
  EXPECT_EQ(IntToStr(-42), "-42");
}
