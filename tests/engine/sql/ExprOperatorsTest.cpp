/*
 * Tests the operator nodes of the expression engine. It covers the type and value of arithmetic,
 * bitwise, logical and comparison operators, the named exceptions raised for integer and
 * floating-point faults, the constructors that refuse an operator of another kind, and AND and OR
 * skipping their right operand. It ends with 3000 random integer expressions checked against a
 * 64-bit reference. Texts are evaluated through DescribeText and prefix notation through Describe;
 * both print "Type value" or "Tag: message". The random generator writes the notation and computes
 * the expected outcome in the same recursive pass, so both always describe one tree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprLiterals.h"
#include "engine/sql/expr/ExprOperators.h"

using expr_test::Describe;
using expr_test::DescribeText;

namespace {

struct Case {
  const char* Text;
  const char* Expected;
};

// Each text is compiled and evaluated on its own. The text is streamed into the failure message so
// the failing row can be identified.
void ExpectCases(const std::vector<Case>& cases, TExprHost* host = nullptr) {
  for (const Case& c : cases) EXPECT_EQ(DescribeText(c.Text, host), c.Expected) << c.Text;
}

}  // namespace

TEST(ExprOperatorsTest, TypingAndValues) {
  // The rows show that / always gives Float, that DIV, MOD, SHL and the bitwise operators stay
  // Integer and refuse Float, that ^ gives Float, and that + with a String operand appends the
  // other operand's text. NOT on an Integer is bitwise (NOT 5 = -6). The shift count wraps at 32:
  // 1 SHL 33 gives the same result as 1 SHL 1. SHR fills with zeros: -1 is 0xFFFFFFFF, and
  // shifting it right by 28 gives 15.
  ExpectCases({
      {"1 + 'a'", "String 1a"},
      {"5 / 2", "Float 2.5"},
      {"5 DIV 2", "Integer 2"},
      {"2 ^ 3", "Float 8"},
      {"2 ^ 0.5", "Float 1.4142135623731"},
      {"NOT 5", "Integer -6"},
      {"TRUE AND 1", "Integer 1"},
      {"'a' - 1", "EExpression: Operator opMinus incompatible with String"},
      {"1 + 2", "Integer 3"},
      {"1 + 2.5", "Float 3.5"},
      {"1 - 2.5", "Float -1.5"},
      {"2 * 3", "Integer 6"},
      {"2 * 1.5", "Float 3"},
      {"1 / 3", "Float 0.333333333333333"},
      {"10000000000.0 * 10000000000.0", "Float 1E20"},
      {"7 MOD 3", "Integer 1"},
      {"-7 MOD 3", "Integer -1"},
      {"-7 DIV 2", "Integer -3"},
      {"1 SHL 33", "Integer 2"},
      {"1 SHL 31", "Integer -2147483648"},
      {"-1 SHR 28", "Integer 15"},
      {"12 AND 10", "Integer 8"},
      {"12 OR 10", "Integer 14"},
      {"12 XOR 10", "Integer 6"},
      {"TRUE AND FALSE", "Boolean FALSE"},
      {"FALSE OR TRUE", "Boolean TRUE"},
      {"TRUE XOR TRUE", "Boolean FALSE"},
      {"'ab' + 'cd'", "String abcd"},
      {"'a' + 1.5", "String a1.5"},
      {"'a' + TRUE", "String aTRUE"},
      {"'a' * 2", "EExpression: Operator opMult incompatible with String"},
      {"TRUE + TRUE", "EExpression: Operator opPlus incompatible with Boolean"},
      {"5.0 DIV 2", "EExpression: Operator opDiv incompatible with Float"},
      {"5.0 MOD 2", "EExpression: Operator opMod incompatible with Float"},
      {"1.0 SHL 2", "EExpression: Operator opShl incompatible with Float"},
      {"1.0 AND 2", "EExpression: Operator opAnd incompatible with Float"},
      {"TRUE ^ 2", "Float 1"},
      {"- 5", "Integer -5"},
      {"- 2.5", "Float -2.5"},
      {"+ 2.5", "Float 2.5"},
      {"+ 'a'", "String a"},
      {"- 'a'", "EExpression: Operator opMinus incompatible with String"},
      {"- TRUE", "EExpression: Operator opMinus incompatible with Boolean"},
      {"NOT TRUE", "Boolean FALSE"},
      {"NOT 1.5", "EExpression: Operator opNot incompatible with Float"},
      {"NOT 'a'", "EExpression: Operator opNot incompatible with String"},
      // An invalid inner node fails as soon as an outer operator needs its type.
      {"('a' - 1) * 2", "EExpression: Operator opMinus incompatible with String"},
      // Quote characters inside texts are data.
      {"'it''s' + \"a''b\"", "String it'sa''b"},
  });
}

TEST(ExprOperatorsTest, Comparisons) {
  // Equality converts across types ('1' = 1, TRUE = 1). Strings order by byte code, not by case.
  // Booleans accept only = and <>.
  ExpectCases({
      {"1 = 1.0", "Boolean TRUE"},
      {"1 = '1'", "Boolean TRUE"},
      {"1.5 = '1.5'", "Boolean TRUE"},
      {"TRUE = 1", "Boolean TRUE"},
      {"'B' < 'a'", "Boolean TRUE"},  // by byte codes, case-sensitive
      {"'a' < 'B'", "Boolean FALSE"},
      {"'z' < '\xB9'", "Boolean TRUE"},  // bytes above 127 sort after ASCII
      {"'ab' < 'abc'", "Boolean TRUE"},
      {"2 > 1", "Boolean TRUE"},
      {"'a' <> 'a'", "Boolean FALSE"},
      {"2 <= 2", "Boolean TRUE"},
      {"1 >= 2", "Boolean FALSE"},
      {"1.5 < 2", "Boolean TRUE"},
      {"TRUE = TRUE", "Boolean TRUE"},
      {"TRUE <> FALSE", "Boolean TRUE"},
      {"TRUE < FALSE", "EExpression: cannot apply opLT to boolean operands"},
      {"TRUE >= FALSE", "EExpression: cannot apply opGTE to boolean operands"},
      // A comparison reads as 1 or 0 and as "TRUE" or "FALSE".
      {"(1 = 1) + 1", "Integer 2"},
      {"'' + (1 = 2)", "String FALSE"},
  });
}

TEST(ExprOperatorsTest, ArithmeticFaultsRaiseInsteadOfTrapping) {
  // Integer results are checked against 32 bits: 65536 * 65536 = 2^32 raises, while -2147483648
  // MOD -1 yields 0 even though the matching DIV overflows. Float faults raise named exceptions
  // rather than producing an infinity or a NaN. .1e+309 is 1e308, so multiplying it by 10 leaves
  // the double range of about 1.8e308.
  ExpectCases({
      {"1 DIV 0", "EDivByZero: Division by zero"},
      {"1 MOD 0", "EDivByZero: Division by zero"},
      {"-2147483648 DIV -1", "EIntOverflow: Integer overflow"},
      {"-2147483648 MOD -1", "Integer 0"},
      {"2147483647 + 1", "EIntOverflow: Integer overflow"},
      {"-2147483648 - 1", "EIntOverflow: Integer overflow"},
      {"65536 * 65536", "EIntOverflow: Integer overflow"},
      {"- -2147483648", "EIntOverflow: Integer overflow"},
      {"2147483647 + -2147483648", "Integer -1"},
      {"1 / 0", "EZeroDivide: Floating point division by zero"},
      {"1.0 / 0.0", "EZeroDivide: Floating point division by zero"},
      {"0 / 0", "EInvalidOp: Invalid floating point operation"},
      {".1e+309 * 10", "EOverflow: Floating point overflow"},
      {".1e+309 + .1e+309", "EOverflow: Floating point overflow"},
      {"- .1e+309 - .1e+309", "EOverflow: Floating point overflow"},
      {"10 ^ 400", "EOverflow: Floating point overflow"},
      {"0 ^ 2", "Float 0"},
      {"0 ^ 0", "Float 1"},
      {"-2 ^ 3", "Float -8"},
      {"-2 ^ 0.5", "EInvalidOp: Invalid floating point operation"},
      {"0 ^ -1", "EZeroDivide: Floating point division by zero"},
      // Integer literals beyond 32 bits are floats.
      {"2147483648", "Float 2147483648"},
      {"-2147483649", "Float -2147483649"},
      {"-2147483648", "Integer -2147483648"},
  });
}

TEST(ExprOperatorsTest, NodesRefuseOperatorsOfAnotherKind) {
  // Each call makes a fresh unique_ptr, so every constructor gets operands of its own.
  auto one = [] { return std::make_unique<TIntegerLiteral>(1); };
  // Returns the message of the EExpression thrown by build, or "no error". Any other exception
  // type escapes and fails the test.
  auto message = [](const std::function<void()>& build) {
    try {
      build();
    } catch (const EExpression& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  // The nodes are built directly rather than parsed, so the check that fails is the constructor's
  // own operator check. The wording of the message differs from class to class.
  EXPECT_EQ(message([&] { TUnaryOp(opMult, one()); }), "opMult is not simple unary operator");
  EXPECT_EQ(message([&] { TBinaryOp(opNot, one(), one()); }),
            "opNot is not a simple binary operator");
  EXPECT_EQ(message([&] { TBinaryOp(opLT, one(), one()); }),
            "opLT is not a simple binary operator");
  EXPECT_EQ(message([&] { TRelationalOp(opPlus, one(), one()); }),
            "opPlus is not relational operator");
}

TEST(ExprOperatorsTest, AndOrReadTheRightOperandOnlyWhenNeeded) {
  expr_test::TestHost host;
  expr_test::TestDataSet& t = expr_test::AddSampleTable(host);
  // FindField returns the interface type TExprField*; the sample table's fields are TestField,
  // whose Reads counts every cell read.
  auto& b = static_cast<expr_test::TestField&>(*t.FindField("B"));
  // TRUE OR and FALSE AND already decide the result, so B must not be read. After those two, Reads
  // stays 0; TRUE AND must then read it exactly once.
  EXPECT_EQ(DescribeText("TRUE OR T.B", &host), "Boolean TRUE");
  EXPECT_EQ(DescribeText("FALSE AND T.B", &host), "Boolean FALSE");
  EXPECT_EQ(b.Reads, 0);
  EXPECT_EQ(DescribeText("TRUE AND T.B", &host), "Boolean TRUE");
  EXPECT_EQ(b.Reads, 1);
}

namespace {

// The value of a random integer expression computed in 64 bits, or the error the
// evaluator must raise; operands are evaluated left before right, as the evaluator does.
struct Oracle {
  // Holds the 32-bit result when there is one. It is empty when Error holds the message the
  // evaluator must raise.
  std::optional<int64_t> Value;
  std::string Error;
};

// 64-bit copies of the 32-bit limits. Sums and products of in-range values are computed without
// overflow and only then range-checked.
constexpr int64_t kMin = INT32_MIN;
constexpr int64_t kMax = INT32_MAX;

// For example, 2147483647 + 1 = 2147483648 is above kMax, so the expected outcome is the overflow
// error.
Oracle Fit(int64_t v) {
  if (v < kMin || v > kMax) return {std::nullopt, "EIntOverflow: Integer overflow"};
  return {v, ""};
}

struct RandomIntegerExpr {
  std::mt19937& Rng;
  std::string Notation;

  Oracle Build(int depth) {
    // The values sit at overflow edges. 46341 squared is 2147488281, just above INT32_MAX; 65536
    // squared is 2^32; the two limits overflow under negation, DIV -1 and any addition that pushes
    // them outward.
    static const int64_t pool[] = {0, 1, -1, 2, 3, 7, -13, 100, 65536, 46341, kMax, kMin};
    // At depth 0 only a literal can be picked. Above it, kinds 1 to 6 are binary operators and
    // kind 7 is unary minus.
    std::uniform_int_distribution<int> pick(0, depth > 0 ? 7 : 0);
    int kind = pick(Rng);
    if (kind == 0) {
      int64_t v = pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(Rng)];
      Notation += std::to_string(v);
      return {v, ""};
    }
    if (kind == 7) {
      // The notation reader reads "u-" as the unary minus head, as opposed to the binary "-".
      Notation += "(u- ";
      Oracle a = Build(depth - 1);
      Notation += ")";
      // Negating kMin gives 2147483648, which Fit turns into the overflow error.
      return a.Value ? Fit(-*a.Value) : a;
    }
    // "+" appears twice, so kinds 1 and 6 both add and addition comes up twice as often. The
    // lower-case heads are upper-cased by the notation reader.
    static const char* const ops[] = {"+", "-", "*", "div", "mod", "+"};
    const char* op = ops[kind - 1];
    Notation += std::string("(") + op + " ";
    Oracle a = Build(depth - 1);
    Notation += " ";
    Oracle b = Build(depth - 1);
    Notation += ")";
    // When an operand already failed, its error is the expected outcome, and the left operand's
    // error comes first. A division by a zero that came from an overflowing operand therefore
    // expects the overflow.
    if (!a.Value) return a;
    if (!b.Value) return b;
    // Both values lie in the 32-bit range, so x * y is at most 2^62 in size and fits in int64_t.
    int64_t x = *a.Value, y = *b.Value;
    std::string o = op;
    if (o == "+") return Fit(x + y);
    if (o == "-") return Fit(x - y);
    if (o == "*") return Fit(x * y);
    // Zero is checked before DIV and MOD. kMin div -1 = 2147483648 then fails Fit, while kMin mod
    // -1 = 0 fits, as in the fixed cases. C++ / and % truncate toward zero, which gives -7 MOD 3 =
    // -1.
    if (y == 0) return {std::nullopt, "EDivByZero: Division by zero"};
    if (o == "div") return Fit(x / y);
    return Fit(x % y);
  }
};

}  // namespace

TEST(ExprOperatorsTest, RandomIntegerArithmeticMatchesA64BitOracle) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 3000; ++i) {
    RandomIntegerExpr gen{rng, ""};
    Oracle expected = gen.Build(4);
    std::string want =
        expected.Value ? "Integer " + std::to_string(*expected.Value) : expected.Error;
    // Describe compiles the prefix notation directly, so the parser takes no part in this check.
    ASSERT_EQ(Describe(gen.Notation), want) << gen.Notation;
  }
}
