// Expression trees built from the fuzzer's bytes through the builder calls the expression
// parser makes, then read with every getter against a row of values and a row of nulls,
// normally and in size mode. Each byte is one call (its value modulo the number of calls);
// calls that take a name, a text or an operator read it from the next byte.
//
// Beyond "no crash": building and reading may fail only with the engine's exceptions (the
// class library's family); anything else is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/schema/FieldTypes.h"
#include "engine/sql/expr/ExprBuilder.h"
#include "engine/sql/expr/ExprSources.h"
#include "engine/sql/expr/MainExpr.h"
#include "platform/Exception.h"

#include "ExprFuzzHost.h"

using namespace expr_fuzz;

namespace {

// Integer literals around the signed 32-bit limits, one past the maximum, a leading plus sign, and
// a twenty-digit text that overflows even a 64-bit integer.
const char* const IntegerTexts[] = {"0",          "1",  "-1", "2147483647",          "-2147483648",
                                    "2147483648", "31", "+7", "99999999999999999999"};
// Includes a value at the top of the double range, exponent and dot forms missing a leading or
// trailing digit, and 1e-320, which lies below the smallest normal double.
const char* const NumericTexts[] = {"0.0", "2.5", "1e308", "-1e308", ".5e-3", "1.", "1e-320"};
// Chosen by the low seven bits of a byte modulo the 58 entries, and optionally qualified with "T".
// For example, byte 0x85 gives qualifier "T" and index 5 % 58 = 5, which is "M".
const char* const Names[] = {"S",
                             "I",
                             "F",
                             "B",
                             "D",
                             "M",
                             "BL",
                             "ZZ",
                             "NOW",
                             "SQLTRIM",
                             "ROUNDDEC",
                             "TRUNCDEC",
                             "ISNULL",
                             "USERFN",
                             "TRUNC",
                             "ROUND",
                             "ABS",
                             "ARCTAN",
                             "COS",
                             "EXP",
                             "FRAC",
                             "INT",
                             "LN",
                             "PI",
                             "SIN",
                             "SQR",
                             "SQRT",
                             "POWER",
                             "UPPER",
                             "LOWER",
                             "COPY",
                             "SUBSTRING",
                             "POS",
                             "LENGTH",
                             "LTRIM",
                             "RTRIM",
                             "TRIM",
                             "LEFT",
                             "RIGHT",
                             "YEAR",
                             "MONTH",
                             "DAY",
                             "HOUR",
                             "MIN",
                             "SEC",
                             "MSEC",
                             "FORMATDATETIME",
                             "FORMATFLOAT",
                             "FORMAT",
                             "DECODE",
                             "MINOF",
                             "MAXOF",
                             "SQLLIKE",
                             "SQLNOTLIKE",
                             "ASCII",
                             "DUMMYBOOLEAN",
                             "DUMMYDATE",
                             "FOO"};

// Maps any byte onto an entry of a fixed table by taking it modulo the table's length. For
// example, byte 20 on the nine IntegerTexts gives 20 % 9 = 2, which is "-1".
template <typename T, size_t N>
const T& Pick(const T (&table)[N], uint8_t b) {
  return table[b % N];
}

// Replays the fuzzer's bytes as a sequence of builder calls. Run, Next and Text all advance the
// same cursor, so an operand byte is consumed before the following call is decoded.
class TProgram {
 public:
  TProgram(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  // Runs until every byte is consumed or CallIdentifier refuses. Byte 22 gives 22 % 21 = 1, which
  // is PushNumericText, and byte 20 falls to the default Like case.
  void Run(TExprBuilder& b) {
    while (FPos < FSize) {
      switch (Next() % 21) {
        case 0:
          b.PushIntegerText(Pick(IntegerTexts, Next()));
          break;
        case 1:
          b.PushNumericText(Pick(NumericTexts, Next()));
          break;
        case 2:
          b.PushString(Text());
          break;
        case 3:
          b.PushBoolean(Next() & 1);
          break;
        case 4:
          // The operator is taken modulo 19, so only TExprOperator values 0 to 18 can be produced,
          // here and in Binary.
          b.Unary(static_cast<TExprOperator>(Next() % 19));
          break;
        case 5:
          b.Binary(static_cast<TExprOperator>(Next() % 19));
          break;
        case 6:
          b.Parenthesised();
          break;
        case 7:
          b.BeginArguments();
          break;
        case 8:
          b.EndArguments();
          break;
        case 9: {
          uint8_t n = Next();
          // Bit 0x80 picks the qualified or unqualified form, and the remaining bits pick the
          // name.
          b.IdentifierRef(n & 0x80 ? "T" : "", Pick(Names, n & 0x7F));
          break;
        }
        case 10:
          // Returning here leaves any bytes still unread untouched.
          if (!b.CallIdentifier()) return;  // the parser stops at an unknown name
          break;
        case 11:
          // CastTo can receive values 0 to 3, but TypeCastCall below only receives 1 to 3.
          b.CastTo(static_cast<TExprType>(Next() % 4));
          break;
        case 12:
          b.TypeCastCall(static_cast<TExprType>(1 + Next() % 3));
          break;
        case 13:
          b.Conditional();
          break;
        case 14:
          b.CaseBegin();
          break;
        case 15:
          b.CaseWhenThen();
          break;
        case 16:
          b.CaseElse();
          break;
        case 17:
          b.CaseEnd();
          break;
        case 18:
          b.Between(Next() & 1);
          break;
        case 19:
          b.In(Next() & 1);
          break;
        default:
          b.Like(Next() & 1, Text());
          break;
      }
    }
  }

 private:
  // Past the end it yields 0 without moving, so a call whose operand byte is missing still runs.
  // For example, a trailing byte 0 pushes IntegerTexts[0], which is "0".
  uint8_t Next() { return FPos < FSize ? FData[FPos++] : 0; }

  // The length byte allows 0 to 7 characters, and the loop stops early at the end of the input, so
  // the text can be shorter than asked.
  std::string Text() {
    size_t n = Next() % 8;
    std::string s;
    while (n-- > 0 && FPos < FSize) s += static_cast<char>(Next());
    return s;
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

}  // namespace

// Each input is compiled twice, once normally and once in size mode. An engine Exception abandons
// only that pass, while any other exception escapes to the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzHost host;
  for (bool sizeMode : {false, true}) {
    TMainExpr expr(&host, &host.Table);
    expr.MaxSizeMode = sizeMode;
    try {
      // A new TProgram is built inside the callback, so both passes replay the input from its
      // first byte.
      expr.CompileWith([&](TExprBuilder& b) { TProgram(data, size).Run(b); });
    } catch (const Exception&) {
      continue;
    }
    // Reading is skipped when compiling finished without leaving a tree.
    if (expr.Expression) ReadEveryWay(host, *expr.Expression);
  }
  return 0;
}
