// The filter text parser: the exact expression data, the node forms the filter engine
// relies on, the stored width of constants, errors with their positions, and texts that
// nest or run far beyond what the format holds.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "FilterTestSupport.h"
#include "engine/dataset/FilterTextParser.h"
#include "engine/storage/LittleEndian.h"

namespace {

using namespace filter_test;

// Returns the raw expression data for the text against the standard fields. Text that cannot be
// read raises EFilterExprError.
std::vector<uint8_t> Parse(const std::string& text, TFilterOptions options = 0) {
  TFakeDataSet ds(StandardFields());
  return TFilterTextParser(ds, IdentityFieldTypeMap(), options).Parse(text);
}

TEST(FilterTextParserTest, WritesTheExactExpressionData) {
  // The constant written first is swapped behind the field: 5 < X is stored as X > 5.
  const std::vector<uint8_t> expected = {
      2,   0, 52, 0, 3,  0, 10, 0, 48, 0,               // header
      2,   0, 0,  0, 5,  0, 0,  0, 12, 0, 24, 0,        // binary GT, left 12, right 24
      4,   0, 0,  0, 13, 0, 0,  0, 3,  0, 0,  0,        // field 3, literal 0
      5,   0, 0,  0, 14, 0, 0,  0, 2,  0, 2,  0, 2, 0,  // const type 2, size 2, literal 2
      'X', 0, 5,  0};                                   // literals
  // The whole byte sequence must match. Any change to the node layout, the offsets or the literal
  // area therefore fails here.
  EXPECT_EQ(Parse("5 < X"), expected);
}

// Writes the low byte first. U16(0xFFFF) gives FF FF, which is how -1 is stored in a two-byte
// field.
std::vector<uint8_t> U16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
// le::PutU32 and le::PutDouble fix the byte order, so the expected bytes do not depend on the
// host.
std::vector<uint8_t> U32(uint32_t v) {
  std::vector<uint8_t> b(4);
  le::PutU32(b.data(), v);
  return b;
}
std::vector<uint8_t> Dbl(double v) {
  std::vector<uint8_t> b(8);
  le::PutDouble(b.data(), v);
  return b;
}

struct TConstCase {
  const char* Text;
  uint16_t Type;
  std::vector<uint8_t> Bytes;
};

TEST(FilterTextParserTest, StoresConstantsAtTheWidthOfTheFieldType) {
  // Smallint, word and boolean constants take 2 bytes; integer, autoinc, date and time take 4;
  // float, currency and datetime take 8; a string takes its bytes plus a terminating zero. Times
  // count milliseconds, so 23:59:59 is 86399 s, or 86399000, and a datetime is the day number
  // times 86400000 plus those milliseconds.
  const TConstCase cases[] = {
      {"X = -1", ftSmallint, U16(0xFFFF)},
      {"X = 32767", ftSmallint, U16(32767)},
      {"X = '12'", ftSmallint, U16(12)},
      {"W = 65535", ftWord, U16(65535)},
      {"I = -2", ftInteger, U32(0xFFFFFFFE)},
      {"I = 3.0", ftInteger, U32(3)},
      {"Id = 7", ftAutoInc, U32(7)},
      {"Price = 2.5", ftFloat, Dbl(2.5)},
      {"Price = 3", ftFloat, Dbl(3)},
      {"Cost = 2.5", ftFloat, Dbl(2.5)},  // currency goes as a double, type 6
      {"Active = TRUE", ftBoolean, U16(1)},
      {"Active = 'False'", ftBoolean, U16(0)},
      {"Born = '0001-01-01'", ftDate, U32(1)},
      {"Born = '1899-12-30'", ftDate, U32(693594)},
      {"Born = '31.12.1999'", ftDate, U32(693594 + 36525)},
      {"At = '00:00:01.5'", ftTime, U32(1500)},
      {"At = '23:59:59'", ftTime, U32(86399000)},
      {"Stamp = '0001-01-02 00:00:00.001'", ftDateTime, Dbl(2 * 86400000.0 + 1)},
      {"Name = 'It''s'", ftString, {'I', 't', '\'', 's', 0}},
  };
  for (const TConstCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<uint8_t> data = Parse(c.Text);
    // Root binary node at offset 0, field at 12, constant at 24.
    const uint8_t* node = &data[exprdata::HeaderSize + 24];
    // The constant node holds its type at +8, its size at +10 and its literal offset at +12.
    ASSERT_EQ(le::GetU32(node), nodeCONST);
    EXPECT_EQ(le::GetU16(node + 8), c.Type);
    EXPECT_EQ(le::GetU16(node + 10), c.Bytes.size());
    // The literal offset is relative to the literal area, whose start is read from the header. The
    // sum of the two is the absolute position in the data.
    const int literal = le::GetU16(&data[exprdata::LiteralStartOffset]) + le::GetU16(node + 12);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + literal, data.begin() + literal + c.Bytes.size()),
              c.Bytes);
  }
}

struct TFormCase {
  const char* Text;
  TFilterOptions Options;
  const char* Tree;
};

TEST(FilterTextParserTest, ProducesTheNodeFormsTheEngineRelies) {
  // "/cNpM" prints the compare node's FirstNumber and SecondNumber. In these cases N is 1 with
  // foCaseInsensitive and M is 2 for a trailing '*'. The braces show a constant's prepared text:
  // the part before the '*', or for LIKE the part before the first wildcard, so 'A_c%' gives {A}
  // and '%x' gives none.
  const TFormCase cases[] = {
      {"5 < X", 0, "(GT X 5)"},
      {"5 >= X", 0, "(LE X 5)"},
      {"X=-1", 0, "(EQ X -1)"},
      {"Name = 'Ab*'", 0, "(EQ/c0p2 Name 'Ab'{Ab})"},
      {"'Ab*' <> Name", 0, "(NE/c0p2 Name 'Ab'{Ab})"},
      {"Name = 'Ab*'", foNoPartialCompare, "(EQ Name 'Ab*')"},
      {"Name = 'abc'", foCaseInsensitive, "(EQ/c1p0 Name 'abc'{abc})"},
      {"Name = 'ab*'", foCaseInsensitive, "(EQ/c1p2 Name 'ab'{ab})"},
      {"Name = '*'", 0, "(EQ Name '*')"},
      {"Name = ''", foCaseInsensitive, "(EQ Name '')"},
      {"Name > 'Ab*'", 0, "(GT Name 'Ab*')"},
      {"UPPER(Name) = 'AB'", foCaseInsensitive, "(EQ (UPPER Name) 'AB')"},
      {"Name LIKE 'A_c%'", 0, "(LIKE/c0p0 Name 'A_c%'{A})"},
      {"Name LIKE 'ab %'", 0, "(LIKE/c0p0 Name 'ab %'{ab})"},
      {"Name LIKE '%x'", 0, "(LIKE/c0p0 Name '%x')"},
      {"Name LIKE 'a_c%'", foCaseInsensitive, "(LIKE/c1p0 Name 'a_c%'{a})"},
      {"Name LIKE 'Ab*'", 0, "(LIKE/c0p2 Name 'Ab'{Ab})"},
      {"Name NOT LIKE 'a%'", 0, "(NOT (LIKE/c0p0 Name 'a%'{a}))"},
      {"X IS NULL", 0, "(ISBLANK X)"},
      {"X = NULL", 0, "(ISBLANK X)"},
      {"NULL = X", 0, "(ISBLANK X)"},
      {"X IS NOT NULL", 0, "(NOTBLANK X)"},
      {"X <> NULL", 0, "(NOTBLANK X)"},
      {"X IN (1, 2, 3)", 0, "(IN X [1 2 3])"},
      {"X NOT IN (-1)", 0, "(NOT (IN X [-1]))"},
      {"Name IN ('a', 'b*')", foCaseInsensitive, "(IN Name ['a' 'b*'])"},
      {"NOT (X = 1)", 0, "(NOT (EQ X 1))"},
      {"NOT X = 1 AND I = 2", 0, "(AND (NOT (EQ X 1)) (EQ I 2))"},
      {"X = 1 OR X = 2 AND I = 3", 0, "(OR (EQ X 1) (AND (EQ X 2) (EQ I 3)))"},
      {"(X = 1 OR X = 2) AND I = 3", 0, "(AND (OR (EQ X 1) (EQ X 2)) (EQ I 3))"},
      {"x is not null and name like 'a%'", 0, "(AND (NOTBLANK X) (LIKE/c0p0 Name 'a%'{a}))"},
      {"Price + 1 > 2", 0, "(GT (ADD Price 1) 2)"},
      {"Price * 2 - 1 <= I", 0, "(LE (SUB (MUL Price 2) 1) I)"},
      {"-X = 1", 0, "(EQ (MINUS X) 1)"},
      {"[Unit Price] > 1.5", 0, "(GT Unit Price 1.5)"},
      {"Born = '2024-02-29'", 0, "(EQ Born 2024-02-29)"},
      {"Stamp >= '29.02.2024 13:45'", 0, "(GE Stamp 2024-02-29 13:45:00)"},
      {"At < '12:30'", 0, "(LT At 12:30:00)"},
      {"Active = TRUE", 0, "(EQ Active True)"},
      {"1 = 1", 0, "(EQ 1 1)"},
      {"Name = City", foCaseInsensitive, "(EQ Name City)"},
      {"Name = 'It''s'", 0, "(EQ Name 'It's')"},
      {"((X)) = ((1))", 0, "(EQ X 1)"},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFakeDataSet ds(StandardFields());
    // Each case gets a fresh data set. Prepared builds the tree, so any parse error escapes and
    // fails the case.
    EXPECT_EQ(Describe(Prepared(ds, c.Text, c.Options)->Root()), c.Tree);
  }
}

struct TErrorCase {
  std::string Text;
  const char* Message;
  int Position;
};

TEST(FilterTextParserTest, RejectsWhatItCannotReadNamingThePosition) {
  // Positions count from 1. An error at the end of the text points just past it: "X = " has 4
  // characters and reports 5. Type mismatches point at the operator, as in "Name = X" at 6, and
  // bad constants point at the constant.
  const TErrorCase cases[] = {
      {"", "Field name or constant expected at position 1", 1},
      {"X = ", "Field name or constant expected at position 5", 5},
      {"Name = 'a' OR", "Field name or constant expected at position 14", 14},
      {"AND = 1", "Field name or constant expected at position 1", 1},
      {"X = 1)", "Filter expression incorrectly terminated at position 6", 6},
      {"X = 1 = 2", "Filter expression incorrectly terminated at position 7", 7},
      {"Name = 'abc", "Unterminated string constant at position 8", 8},
      {"[Name = 'a'", "Unterminated field name at position 1", 1},
      {"X = 1 #", "Invalid character at position 7", 7},
      {std::string("X = 'a\0b'", 9), "Invalid character at position 7", 7},
      {"X = 1e", "Invalid number at position 5", 5},
      {"X = 12abc", "Invalid number at position 5", 5},
      {"(X = 1", "')' expected at position 7", 7},
      {"X IN ()", "Constant expected at position 7", 7},
      {"X IN (I)", "Constant expected at position 7", 7},
      {"X IN 1", "'(' expected at position 6", 6},
      {"X IS 1", "NULL expected at position 6", 6},
      {"X NOT 1", "LIKE or IN expected at position 7", 7},
      {"Nope = 1", "Field 'Nope' not found", 1},
      {"X = 'abc'", "Constant is not correct type X", 5},
      {"X = 2.5", "Constant is not correct type X", 5},
      {"Name = 5", "Constant is not correct type Name", 8},
      {"Active = 1", "Constant is not correct type Active", 10},
      {"Price = 'x'", "Constant is not correct type Price", 9},
      {"Born = '2024-02-30'", "Constant is not correct type Born", 8},
      {"Born = '2024-02-28 10:00'", "Constant is not correct type Born", 8},
      {"At = '24:00'", "Constant is not correct type At", 6},
      {"X = 40000", "Constant out of range", 5},
      {"X IN (1, -32769)", "Constant out of range", 10},
      {"W = -1", "Constant out of range", 5},
      {"I = 3000000000", "Constant out of range", 5},
      {"Price = 1e999", "Constant out of range", 9},
      {"Name LIKE NULL", "NULL only allowed with '=' and '<>'", 6},
      {"X < NULL", "NULL only allowed with '=' and '<>'", 3},
      {"X IN (1, NULL)", "NULL only allowed with '=' and '<>'", 10},
      {"Name = X", "Type mismatch in expression", 6},
      {"X AND I = 1", "Type mismatch in expression", 3},
      {"NOT X", "Type mismatch in expression", 1},
      {"'a' = 1", "Type mismatch in expression", 5},
      {"NULL = NULL", "Type mismatch in expression", 6},
      {"Name + 1 = 'a'", "Type mismatch in expression", 6},
      {"X LIKE 'a%'", "Type mismatch in expression", 3},
      {"Notes = 'a'", "Type mismatch in expression", 9},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Parsing must throw; ADD_FAILURE marks a case that returns instead.
    try {
      Parse(c.Text);
      ADD_FAILURE() << "parsed";
    } catch (const EFilterExprError& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.Position, c.Position);
    }
  }
}

TEST(FilterTextParserTest, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
  // 100000 levels lie far beyond the limit, so the parser must stop at the limit instead of
  // descending through every level.
  const int deep = 100000;
  const int limit = TFilterTextParser::MaxNesting;
  struct TNestCase {
    std::string Text;
    int Position;  // where the level beyond the limit begins
  };
  // Each '(' or '-' is one character, so the first level too many starts at limit + 1, shifted by
  // 4 after "X = ". Each "NOT " takes 4 characters and each "UPPER(" takes 6, which gives 4 *
  // limit + 1 and 6 * limit + 1.
  const TNestCase cases[] = {
      {std::string(deep, '(') + "X = 1" + std::string(deep, ')'), limit + 1},
      {std::string(deep, '('), limit + 1},
      {[&] {
         std::string s;
         for (int i = 0; i < deep; ++i) s += "NOT ";
         return s + "X = 1";
       }(),
       4 * limit + 1},
      {"X = " + std::string(deep, '-') + "1", 4 + limit + 1},
      {[&] {
         std::string s;
         for (int i = 0; i < deep; ++i) s += "UPPER(";
         return s;
       }(),
       6 * limit + 1},
  };
  for (const TNestCase& c : cases) {
    try {
      Parse(c.Text);
      ADD_FAILURE() << "parsed";
    } catch (const EFilterExprError& e) {
      EXPECT_EQ(e.Message(), AtPosition("Filter expression is nested too deeply", c.Position));
    }
  }
  // Up to the limit, nesting is fine.
  TFakeDataSet ds(StandardFields());
  ds.Set("X", N(1));
  // Exactly limit levels are accepted, and with X set to 1 the expression evaluates to true.
  EXPECT_TRUE(
      Prepared(ds, std::string(limit, '(') + "X = 1" + std::string(limit, ')'))->EvaluateTree());
}

TEST(FilterTextParserTest, LongChainsAndListsEvaluateWithoutRecursion) {
  TFakeDataSet ds(StandardFields());
  std::string chain = "X = 0";
  for (int i = 1; i < 1000; ++i) chain += " OR X = " + std::to_string(i);
  auto orChain = Prepared(ds, chain);
  // Each "X = i" contributes a compare, a field and a constant node, and the 999 ORs add one node
  // each: 3000 + 999.
  EXPECT_EQ(orChain->Nodes().Count(), 1000 * 3 + 999);

  std::string list = "X IN (0";
  for (int i = 1; i < 2000; ++i) list += ", " + std::to_string(i);
  auto inList = Prepared(ds, list + ")");

  // The values sit on both sides of each range's edge: 999 and 1000 for the chain, 1999 and 2000
  // for the list, and -1 below both.
  for (int x : {0, 999, 1000, 1999, 2000, -1}) {
    ds.Set("X", N(x));
    EXPECT_EQ(orChain->EvaluateTree(), x >= 0 && x < 1000) << x;
    EXPECT_EQ(inList->EvaluateTree(), x >= 0 && x < 2000) << x;
  }
}

TEST(FilterTextParserTest, TextsBeyondTheDataFormatAreTooLong) {
  std::string orChain = "X = 0";
  for (int i = 1; i < 2000; ++i) orChain += " OR X = 1";
  // 70000 bytes is more than a 16-bit size, like the one read at node + 10 above, can hold. The OR
  // chain grows past the limit through its node count instead.
  for (const std::string& text : {"Name = '" + std::string(70000, 'a') + "'",
                                  "Name = '" + std::string(70000, 'a') + "*'", orChain}) {
    try {
      Parse(text, foCaseInsensitive);
      ADD_FAILURE() << "parsed";
    } catch (const EFilterExprError& e) {
      EXPECT_EQ(e.Message(), "Filter expression is too long");
      // A text that is too long reports position 0, not a place in the text.
      EXPECT_EQ(e.Position, 0);
    }
  }
}

// Token soup: whatever comes out, the parser and the evaluator answer or raise one of the
// engine's own exceptions.
TEST(FilterTextParserTest, ArbitraryTextsNeverCrash) {
  // Besides valid tokens, the pieces include a lone quote, an unclosed '[', a NUL byte and a 0xFF
  // byte, so lexer errors occur alongside parse and type errors.
  const std::vector<std::string> pieces = {"X",
                                           "Name",
                                           "Price",
                                           "Born",
                                           "(",
                                           ")",
                                           "=",
                                           "<>",
                                           "<",
                                           ">=",
                                           "'a'",
                                           "''",
                                           "'",
                                           "1",
                                           "-",
                                           "2.5",
                                           "NOT",
                                           "AND",
                                           "OR",
                                           "IS",
                                           "NULL",
                                           "LIKE",
                                           "IN",
                                           ",",
                                           " ",
                                           "[",
                                           "]",
                                           "*",
                                           "%",
                                           "e",
                                           "TRUE",
                                           "+",
                                           "'2024-01-01'",
                                           std::string(1, '\0'),
                                           "\xff",
                                           "[Unit Price]",
                                           "UPPER"};
  std::mt19937 rng(14);
  TFakeDataSet ds(StandardFields());
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Each text joins one to eight random pieces.
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    try {
      auto p = Prepared(ds, text, static_cast<TFilterOptions>(rng() % 4));
      ++parsed;
      p->EvaluateTree();
    } catch (const Exception&) {
    }
  }
  // Requiring more than 100 successful parses ensures that the evaluator also runs on many random
  // trees, not only the parser.
  EXPECT_GT(parsed, 100);
}

}  // namespace
