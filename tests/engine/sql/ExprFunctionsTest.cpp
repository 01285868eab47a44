// Every built-in function with ordinary, boundary and null arguments, one table per group.
// T is the sample table: I 7, F 2.5, S 'Abc', B TRUE, D 2001-12-31 13:45:30.250, NI, NF,
// NS and NB null.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "platform/DateTime.h"
#include "platform/NumberText.h"

using expr_test::DescribeText;

namespace {

// One expression text and the DescribeText output expected for it.
struct Case {
  std::string Text;
  std::string Expected;
};

class ExprFunctionsTest : public ::testing::Test {
 protected:
  // Each test gets a fresh host holding the sample table T, so column references such as T.NF
  // resolve.
  ExprFunctionsTest() { expr_test::AddSampleTable(FHost); }

  // Passes FHost so the expressions can read columns of T; the text is streamed on failure so the
  // failing case is named.
  void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(DescribeText(c.Text, &FHost), c.Expected) << c.Text;
  }

  expr_test::TestHost FHost;
};

}  // namespace

// Null columns read as 0, so TRUNC(T.NF) is 0 and LN(T.NF) divides by zero just like LN(0). ROUND
// sends halves to the even neighbour, 2.5 to 2 and 3.5 to 4, and it overflows once the rounded
// value passes 2147483647. ABS, MINOF and MAXOF give Float even for Integer input, and PI ignores
// any arguments. Floating errors surface as EOverflow, EZeroDivide or EInvalidOp.
TEST_F(ExprFunctionsTest, Math) {
  ExpectCases({
      {"TRUNC(2.7)", "Integer 2"},
      {"TRUNC(-2.7)", "Integer -2"},
      {"TRUNC(5)", "Integer 5"},
      {"TRUNC(TRUE)", "Integer 1"},
      {"TRUNC(T.NF)", "Integer 0"},
      {"TRUNC(.1e+11)", "EIntOverflow: Integer overflow"},
      {"TRUNC('a')", "EExpression: Invalid parameter to TRUNC"},
      {"TRUNC()", "EExpression: Invalid parameter to TRUNC"},
      {"TRUNC(1, 2)", "EExpression: Invalid parameter to TRUNC"},
      {"ROUND(2.5)", "Integer 2"},
      {"ROUND(3.5)", "Integer 4"},
      {"ROUND(-2.5)", "Integer -2"},
      {"ROUND(-0.5)", "Integer 0"},
      {"ROUND(2.6)", "Integer 3"},
      {"ROUND(-2147483648.4)", "Integer -2147483648"},
      {"ROUND(2147483647.5)", "EIntOverflow: Integer overflow"},
      {"ROUND(T.F)", "Integer 2"},
      {"ABS(-3)", "Float 3"},
      {"ABS(-2.5)", "Float 2.5"},
      {"ABS(T.NI)", "Float 0"},
      {"ARCTAN(1)", "Float 0.785398163397448"},
      {"COS(0)", "Float 1"},
      {"EXP(0)", "Float 1"},
      {"EXP(1)", "Float 2.71828182845905"},
      {"EXP(1000)", "EOverflow: Floating point overflow"},
      {"EXP(-1000)", "Float 0"},
      {"FRAC(2.75)", "Float 0.75"},
      {"FRAC(-2.75)", "Float -0.75"},
      {"INT(-2.75)", "Float -2"},
      {"LN(1)", "Float 0"},
      {"LN(EXP(2))", "Float 2"},
      {"LN(0)", "EZeroDivide: Floating point division by zero"},
      {"LN(-1)", "EInvalidOp: Invalid floating point operation"},
      {"LN(T.NF)", "EZeroDivide: Floating point division by zero"},
      {"PI", "Float 3.14159265358979"},
      {"PI(1, 2, 'x')", "Float 3.14159265358979"},
      {"SIN(0)", "Float 0"},
      {"SQR(3)", "Float 9"},
      {"SQR(1.5)", "Float 2.25"},
      {"SQR(.1e+201)", "EOverflow: Floating point overflow"},
      {"SQRT(16)", "Float 4"},
      {"SQRT(2)", "Float 1.4142135623731"},
      {"SQRT(-1)", "EInvalidOp: Invalid floating point operation"},
      {"POWER(2, 10)", "Float 1024"},
      {"POWER(2, -1)", "Float 0.5"},
      {"POWER(2, 1024)", "EOverflow: Floating point overflow"},
      {"POWER(2)", "EExpression: Invalid parameter to POWER"},
      {"POWER('a', 2)", "EExpression: Invalid parameter to POWER"},
      {"MINOF(3, 1.5, 2)", "Float 1.5"},
      {"MAXOF(3, 1.5, 2)", "Float 3"},
      {"MAXOF(T.NI, -1)", "Float 0"},
      {"MINOF(4)", "Float 4"},
      {"MINOF()", "EExpression: MINOF, MAXOF: Incorrect number of arguments"},
      {"MAXOF('a')", "EExpression: Cannot read String as Float"},
  });
}

// Unlike ROUND, ROUNDDEC rounds halves away from zero, 2.5 to 3 and -2.345 to -2.35. Both
// functions act on the decimal value, so 1.005 rounds up to 1.01 and TRUNCDEC keeps 1.15 and 0.29,
// although their binary forms sit just below. A negative digit count works left of the point, 1250
// to 1300 and 1299 to 1200. The count must be Integer, so 1.0 is rejected.
TEST_F(ExprFunctionsTest, RoundDecAndTruncDecWorkOnTheDecimalValue) {
  ExpectCases({
      {"ROUNDDEC(2.345, 2)", "Float 2.35"},
      {"TRUNCDEC(2.345, 2)", "Float 2.34"},
      {"ROUNDDEC(2.5, 0)", "Float 3"},
      {"TRUNCDEC(2.5, 0)", "Float 2"},
      {"ROUNDDEC(-2.345, 2)", "Float -2.35"},
      {"ROUNDDEC(-2.346, 2)", "Float -2.35"},
      {"TRUNCDEC(-2.349, 2)", "Float -2.34"},
      {"ROUNDDEC(1.005, 2)", "Float 1.01"},
      {"TRUNCDEC(1.15, 2)", "Float 1.15"},
      {"TRUNCDEC(0.29, 2)", "Float 0.29"},
      {"ROUNDDEC(7, 2)", "Float 7"},
      {"ROUNDDEC(1250, -2)", "Float 1300"},
      {"TRUNCDEC(1299, -2)", "Float 1200"},
      {"ROUNDDEC(.1e+301, -400)", "Float 0"},
      {"ROUNDDEC(2.5, 40)", "Float 2.5"},
      {"ROUNDDEC(T.NF, 1)", "Float 0"},
      {"ROUNDDEC(2.5, 1.0)", "EExpression: Parameter(s) invalid for function ROUNDDEC"},
      {"TRUNCDEC('a', 1)", "EExpression: Parameter(s) invalid for function TRUNCDEC"},
      {"ROUNDDEC(2.5)", "EExpression: Parameter(s) invalid for function ROUNDDEC"},
  });
}

// COPY and SUBSTRING count from 1: a start below 1 acts as 1, a count past the end is clipped, and
// a negative count gives empty text. The start must be Integer or Boolean, with TRUE reading as 1.
// LENGTH reads a number as text, so 12.5 has length 4, and POS of an empty needle is 0. The third
// SQLTRIM argument picks leading with 0, trailing with 1 or both with 2, and its trim text must be
// exactly one character. Null strings read as empty text.
TEST_F(ExprFunctionsTest, Text) {
  ExpectCases({
      {"UPPER('aBc')", "String ABC"},
      {"UPPER('\xB9\xEA\xBF')", "String \xA5\xCA\xAF"},  // Polish letters
      {"LOWER('A\xA3\x8C')", "String a\xB3\x9C"},
      {"UPPER(5)", "String 5"},
      {"UPPER(T.NS)", "String "},
      {"UPPER()", "EExpression: Invalid parameter to UPPER"},
      {"LOWER('a', 'b')", "EExpression: Invalid parameter to LOWER"},
      {"COPY('abcdef', 2, 3)", "String bcd"},
      {"SUBSTRING('abcdef', 2, 3)", "String bcd"},
      {"COPY('abc', 0, 2)", "String ab"},
      {"COPY('abc', 3, 10)", "String c"},
      {"COPY('abc', 4, 1)", "String "},
      {"COPY('abc', 2, -1)", "String "},
      {"COPY('abc', TRUE, 2)", "String ab"},
      {"COPY('abc', 2, 2147483647)", "String bc"},
      {"COPY('abc', -2147483648, 2)", "String ab"},
      {"COPY('abc', 1.0, 2)", "EExpression: Invalid parameter to COPY"},
      {"COPY('abc', 1)", "EExpression: Invalid parameter to COPY"},
      {"COPY(T.NS, 1, 2)", "String "},
      {"POS('b', 'abc')", "Integer 2"},
      {"POS('x', 'abc')", "Integer 0"},
      {"POS('', 'abc')", "Integer 0"},
      {"POS('bc', T.S)", "Integer 2"},
      {"CHARINDEX('c', 'abc')", "Integer 3"},
      {"POS('a')", "EExpression: Invalid parameter to POS"},
      {"LENGTH('abc')", "Integer 3"},
      {"LENGTH('')", "Integer 0"},
      {"LENGTH(12.5)", "Integer 4"},
      {"LENGTH(T.NS)", "Integer 0"},
      {"LENGTH()", "EExpression: Invalid parameter to LENGTH"},
      {"LTRIM('  a  ')", "String a  "},
      {"RTRIM('  a  ')", "String   a"},
      {"TRIM('\t a \x01')", "String a"},
      {"TRIM('   ')", "String "},
      {"LEFT('abc', 2)", "String ab"},
      {"LEFT('abc', 5)", "String abc"},
      {"LEFT('abc', 0)", "String "},
      {"LEFT('abc', -1)", "String "},
      {"LEFT('abc')", "EExpression: Parameter(s) invalid for function LEFT"},
      {"RIGHT('abc', 2)", "String bc"},
      {"RIGHT('abc', 5)", "String abc"},
      {"RIGHT('abc', 0)", "String "},
      {"RIGHT('abc', -2147483648)", "String "},
      {"RIGHT(T.NS, 2)", "String "},
      {"RIGHT('abc', 1, 2)", "EExpression: Parameter(s) invalid for function RIGHT"},
      {"ASCII('A')", "Integer 65"},
      {"ASCII('')", "Integer 0"},
      {"ASCII('\xB9')", "Integer 185"},
      {"ASCII(T.NS)", "Integer 0"},
      {"ASCII(65)", "EExpression: ASCII: Incorrect argument"},
      {"ASCII()", "EExpression: ASCII: Incorrect argument"},
      {"SQLTRIM('x', 'xxaxx', 0)", "String axx"},
      {"SQLTRIM('x', 'xxaxx', 1)", "String xxa"},
      {"SQLTRIM('x', 'xxaxx', 2)", "String a"},
      {"SQLTRIM('x', 'xxx', 2)", "String "},
      {"SQLTRIM('x', T.NS, 2)", "String "},
      {"SQLTRIM('xx', 'a', 0)", "EExpression: Length of trimmed char in TRIM function must be 1"},
      {"SQLTRIM('', 'a', 0)", "EExpression: Length of trimmed char in TRIM function must be 1"},
      {"SQLTRIM('x', 'a')", "EExpression: Parameter(s) invalid for function SQLTRIM"},
      {"SQLTRIM('x', 'a', 3)", "EExpression: Parameter(s) invalid for function SQLTRIM"},
  });
}

// Date parts come from a Float day count, so a plain number such as 37256 works, and a null reads
// as day 0, which falls in 1899. An empty FORMATDATETIME pattern gives the date alone, and 'c'
// gives both date and time.
TEST_F(ExprFunctionsTest, DateTime) {
  ExpectCases({
      {"YEAR(T.D)", "Integer 2001"},
      {"MONTH(T.D)", "Integer 12"},
      {"DAY(T.D)", "Integer 31"},
      {"HOUR(T.D)", "Integer 13"},
      {"MIN(T.D)", "Integer 45"},
      {"SEC(T.D)", "Integer 30"},
      {"MSEC(T.D)", "Integer 250"},
      {"YEAR(37256)", "Integer 2001"},
      {"YEAR(T.NF)", "Integer 1899"},
      {"DAY(-1)", "Integer 29"},
      {"YEAR('x')", "EExpression: Cannot read String as Float"},
      {"YEAR()", "EExpression: Parameter(s) invalid for function YEAR"},
      {"FORMATDATETIME('yyyy-mm-dd hh:nn:ss.zzz', T.D)", "String 2001-12-31 13:45:30.250"},
      {"FORMATDATETIME('dddd d mmmm yy', 37256)", "String Monday 31 December 01"},
      {"FORMATDATETIME('h:nn am/pm', T.D)", "String 1:45 pm"},
      {"FORMATDATETIME('', 37256)", "String 12/31/2001"},
      {"FORMATDATETIME('c', T.D)", "String 12/31/2001 1:45:30 PM"},
      {"FORMATDATETIME('yyyy', T.NF)", "String 1899"},
      {"FORMATDATETIME('yyyy')", "EExpression: Parameter(s) invalid for function FORMATDATETIME"},
  });
  // NOW is checked by bracketing it between two clock reads. The 1e-6 slack allows for digits lost
  // when the value is printed as text.
  double before = Now();
  std::string now = DescribeText("NOW", &FHost);
  double after = Now();
  ASSERT_EQ(now.rfind("Float ", 0), 0u) << now;
  // Skips the six characters of "Float " before parsing the number.
  double value = StrToFloat(now.substr(6));
  EXPECT_GE(value, before - 1e-6);
  EXPECT_LE(value, after + 1e-6);
  EXPECT_EQ(DescribeText("NOW(1)", &FHost), "EExpression: Parameter(s) invalid for function NOW");
}

// Twenty %d placeholders print 1 to 20 out of the 25 values given, while a 21st %d finds no value
// and fails. A mismatched specifier, such as %s for a Boolean or %d for a Float, raises a plain
// Exception rather than EExpression.
TEST_F(ExprFunctionsTest, Format) {
  std::string twenty;
  std::string values;
  // values becomes ", 1, 2" and so on up to 25, and is appended after the quoted format to form
  // the argument list.
  for (int i = 1; i <= 25; ++i) values += ", " + std::to_string(i);
  for (int i = 1; i <= 20; ++i) twenty += "%d,";
  std::string expected;
  for (int i = 1; i <= 20; ++i) expected += std::to_string(i) + ",";
  // 300 characters, beyond the 255 kept for a String value.
  std::string longText(300, 'x');
  ExpectCases({
      {"FORMATFLOAT('#,##0.00', 1234567.891)", "String 1,234,567.89"},
      {"FORMATFLOAT('0.00', -1.005)", "String -1.01"},
      {"FORMATFLOAT('', 2.5)", "String 2.5"},
      {"FORMATFLOAT('0.0', T.NF)", "String 0.0"},
      {"FORMATFLOAT('0.0')", "EExpression: Parameter(s) invalid for function FORMATFLOAT"},
      {"FORMAT('%d-%s-%.1f', 1, 'a', 2.25)", "String 1-a-2.3"},
      {"FORMAT('x')", "String x"},
      {"FORMAT('%s', T.NS)", "String "},
      {"FORMAT('%s', TRUE)", "Exception: Format '%s' invalid or incompatible with argument"},
      {"FORMAT('%d', 1.5)", "Exception: Format '%d' invalid or incompatible with argument"},
      {"FORMAT('%*d', 2147483647, 1)",
       "Exception: Format '%*d' invalid or incompatible with argument"},
      {"FORMAT()", "EExpression: Parameter(s) invalid for function FORMAT"},
      // Only the first 20 values are passed.
      {"FORMAT('" + twenty + "'" + values + ")", "String " + expected},
      {"FORMAT('" + twenty + "%d'" + values + ")",
       "Exception: Format '" + twenty + "%d' invalid or incompatible with argument"},
      // String values are cut to 255 characters.
      {"LENGTH(FORMAT('%s', '" + longText + "'))", "Integer 255"},
  });
}

// DECODE takes the value, then search and result pairs, then a default, so its argument count must
// be even and at least four; the result has the type of the chosen branch. The second ISNULL
// argument picks the test: TRUE asks whether the value is null and FALSE whether it is not. The
// third SQLLIKE argument is the escape character, with empty meaning none. A lowercase name such
// as DummyBoolean is accepted.
TEST_F(ExprFunctionsTest, DecodeIsNullAndLikeCalls) {
  ExpectCases({
      {"DECODE(2, 1, 'one', 2, 'two', 'other')", "String two"},
      {"DECODE(3, 1, 'one', 2, 'two', 'other')", "String other"},
      {"DECODE('b', 'a', 1, 'b', 2, 0)", "Integer 2"},
      {"DECODE(1.5, 1.5, TRUE, FALSE)", "Boolean TRUE"},
      {"DECODE(T.NI, 0, 'null reads 0', 'x')", "String null reads 0"},
      {"DECODE(1, 1, 'a')", "EExpression: DECODE: Incorrect number of arguments"},
      {"DECODE(1, 1, 'a', 'b', 'c')", "EExpression: DECODE: Incorrect number of arguments"},
      {"DECODE(1, 1)", "EExpression: DECODE: Incorrect number of arguments"},
      {"ISNULL(T.NI, TRUE)", "Boolean TRUE"},
      {"ISNULL(T.NI, FALSE)", "Boolean FALSE"},
      {"ISNULL(T.I, TRUE)", "Boolean FALSE"},
      {"ISNULL(T.I, FALSE)", "Boolean TRUE"},
      {"ISNULL(1, TRUE)", "Boolean FALSE"},
      {"ISNULL(T.NI)", "EExpression: Parameter(s) invalid for function ISNULL"},
      {"SQLLIKE('abc', 'a%', '')", "Boolean TRUE"},
      {"SQLNOTLIKE('abc', 'a%', '')", "Boolean FALSE"},
      {"SQLLIKE('a%c', 'a\\%c', '\\')", "Boolean TRUE"},
      {"SQLLIKE('abc', 'a%')", "EExpression: Parameter(s) invalid for function SQLLIKE"},
      // The SQL side's wrappers of TRUE, FALSE and dates stand for their argument.
      {"DUMMYBOOLEAN(TRUE)", "Boolean TRUE"},
      {"T.B = DummyBoolean(FALSE)", "Boolean FALSE"},
      {"DUMMYDATE(37256)", "Integer 37256"},
      {"DUMMYDATE(37256) < T.D", "Boolean TRUE"},
      {"DUMMYDATE()", "EExpression: Parameter(s) invalid for function DUMMYDATE"},
  });
}
