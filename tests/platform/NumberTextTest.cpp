#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/Exception.h"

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
