// Reading values of every type as every type, directly and through CAST.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "engine/sql/expr/ExprLiterals.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

using expr_test::DescribeText;

namespace {

// "<value>" or "<error class>: <message>" of one reading.
std::string Read(const std::function<std::string()>& reading) {
  // Turns a thrown exception into the same tag-and-message text that DescribeText gives, so one
  // expected string can cover both a value and an error.
  try {
    return reading();
  } catch (const std::exception& e) {
    return expr_test::ExceptionTag(e) + ": " + e.what();
  }
}

}  // namespace

// Each literal is read directly as each of the four types, and a reading succeeds only when it
// widens along Boolean, Integer, Float, String. So the String row reads only as String, while
// Boolean reads as everything, TRUE as 1 and FALSE as 0. No type but Boolean can be read as
// Boolean.
TEST(ExprConversionTest, ValuesWidenOnly) {
  struct Row {
    // Owned by the row; the other fields hold the expected text or tagged error for each of the
    // four readings.
    std::unique_ptr<TExpression> Node;
    const char* AsString;
    const char* AsFloat;
    const char* AsInteger;
    const char* AsBoolean;
  };
  std::vector<Row> rows;
  rows.push_back(
      {std::make_unique<TStringLiteral>("12"), "12", "EExpression: Cannot read String as Float",
       "EExpression: Cannot read String as Integer", "EExpression: Cannot read String as boolean"});
  rows.push_back({std::make_unique<TFloatLiteral>(2.5), "2.5", "2.5",
                  "EExpression: Cannot read Float as Integer",
                  "EExpression: Cannot read Float as boolean"});
  rows.push_back({std::make_unique<TIntegerLiteral>(-7), "-7", "-7", "-7",
                  "EExpression: Cannot read Integer as boolean"});
  rows.push_back({std::make_unique<TBooleanLiteral>(true), "TRUE", "1", "1", "TRUE"});
  rows.push_back({std::make_unique<TBooleanLiteral>(false), "FALSE", "0", "0", "FALSE"});
  for (const Row& r : rows) {
    const TExpression& e = *r.Node;
    SCOPED_TRACE(ExprTypeName(e.GetExprType()));
    EXPECT_EQ(Read([&] { return e.GetAsString(); }), r.AsString);
    EXPECT_EQ(Read([&] { return FloatToStr(e.GetAsFloat()); }), r.AsFloat);
    EXPECT_EQ(Read([&] { return IntToStr(e.GetAsInteger()); }), r.AsInteger);
    EXPECT_EQ(Read([&] { return std::string(e.GetAsBoolean() ? "TRUE" : "FALSE"); }), r.AsBoolean);
    EXPECT_FALSE(e.GetIsNull());
  }
}

// Unlike a direct read, CAST from String parses the text. Surrounding spaces are allowed and '$FF'
// reads as 255, but a comma decimal, a fractional integer, empty text or a value beyond the
// Integer range raises EConvertError. Float to Integer truncates toward zero, 2.7 to 2 and -2.7 to
// -2, and .1e+11, which is 10000000000, overflows. FLOAT, INTEGER and BOOLEAN used as functions
// act as casts and take exactly one argument.
TEST(ExprConversionTest, CastsBetweenEveryPairOfTypes) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"CAST('12' AS STRING)", "String 12"},
      {"CAST('12' AS FLOAT)", "Float 12"},
      {"CAST(' 2.5 ' AS FLOAT)", "Float 2.5"},
      {"CAST('12' AS INTEGER)", "Integer 12"},
      {"CAST('$FF' AS INTEGER)", "Integer 255"},
      {"CAST('12' AS BOOLEAN)", "EExpression: Cannot read String as boolean"},
      {"CAST('x' AS FLOAT)", "EConvertError: 'x' is not a valid floating point value"},
      {"CAST('1,5' AS FLOAT)", "EConvertError: '1,5' is not a valid floating point value"},
      {"CAST('1.5' AS INTEGER)", "EConvertError: '1.5' is not a valid integer value"},
      {"CAST('99999999999' AS INTEGER)",
       "EConvertError: '99999999999' is not a valid integer value"},
      {"CAST('' AS FLOAT)", "EConvertError: '' is not a valid floating point value"},
      {"CAST(2.7 AS STRING)", "String 2.7"},
      {"CAST(2.7 AS FLOAT)", "Float 2.7"},
      {"CAST(2.7 AS INTEGER)", "Integer 2"},
      {"CAST(-2.7 AS INTEGER)", "Integer -2"},
      {"CAST(.1e+11 AS INTEGER)", "EIntOverflow: Integer overflow"},
      {"CAST(2.7 AS BOOLEAN)", "EExpression: Cannot read Float as boolean"},
      {"CAST(7 AS STRING)", "String 7"},
      {"CAST(7 AS FLOAT)", "Float 7"},
      {"CAST(7 AS INTEGER)", "Integer 7"},
      {"CAST(7 AS BOOLEAN)", "EExpression: Cannot read Integer as boolean"},
      {"CAST(TRUE AS STRING)", "String TRUE"},
      {"CAST(TRUE AS FLOAT)", "Float 1"},
      {"CAST(FALSE AS INTEGER)", "Integer 0"},
      {"CAST(TRUE AS BOOLEAN)", "Boolean TRUE"},
      {"FLOAT('3')", "Float 3"},
      {"INTEGER(2.9)", "Integer 2"},
      {"BOOLEAN(TRUE)", "Boolean TRUE"},
      {"FLOAT(1, 2)", "EExpression: Parameter(s) invalid for function FLOAT"},
      {"INTEGER()", "EExpression: Parameter(s) invalid for function INTEGER"},
      // A cast decides the type an operator works in.
      {"CAST('2' AS INTEGER) + 3", "Integer 5"},
      {"CAST(2 AS STRING) + 3", "String 23"},
  };
  // DescribeText yields either the result type and value or the error tag and message, so every
  // pair is checked the same way.
  for (const auto& [text, expected] : cases) EXPECT_EQ(DescribeText(text), expected) << text;
}

// A whole number that fits Integer stays Integer, 2147483647 being the largest shown, while a
// longer one becomes Float. A leading or trailing dot still gives Float, and a doubled quote
// inside quotes stands for one quote.
TEST(ExprConversionTest, LiteralTexts) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"0", "Integer 0"},
      {"+5", "Integer 5"},
      {"-5", "Integer -5"},
      {"2147483647", "Integer 2147483647"},
      {"99999999999999999999", "Float 1E20"},
      {"1.5", "Float 1.5"},
      {".5e-3", "Float 0.0005"},
      {"1.", "Float 1"},
      {"'it''s'", "String it's"},
      {"''''", "String '"},
      {"'say \"hi\"'", "String say \"hi\""},
      {"TRUE", "Boolean TRUE"},
      {"''", "String "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DescribeText(text), expected) << text;
}
