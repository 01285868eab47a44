// The SQL scanner: keywords and their token numbers, names, numbers, hexadecimal numbers,
// both string forms, dates under a date format and the WHERE flag, operators and comments.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SqlGrammarSupport.h"
#include "engine/sql/MiraErrors.h"
#include "engine/sql/grammar/SqlDateLiteral.h"
#include "platform/Exception.h"

namespace {

using namespace sql_test;
using namespace mryacc;
using Tokens = std::vector<std::pair<int, std::string>>;

// Each pair is checked twice: KeywordToken on the upper-case word, then the scanner on its
// lower-case form. FLOAT and NUMERIC both map to 349, so the token number alone cannot tell them
// apart.
TEST(SqlScanner, EveryKeywordHasItsTokenNumber) {
  // The numbers are part of the statement model (type codes) and of the parse tables.
  const std::vector<std::pair<const char*, int>> keywords = {
      {"OR", 268},        {"AND", 269},     {"BETWEEN", 276}, {"IN", 277},       {"LIKE", 278},
      {"MOD", 283},       {"DIV", 284},     {"SHL", 285},     {"SHR", 286},      {"NOT", 289},
      {"TRUE", 295},      {"FALSE", 296},   {"SELECT", 297},  {"DISTINCT", 298}, {"FROM", 299},
      {"WHERE", 300},     {"ORDER", 301},   {"BY", 302},      {"ASC", 303},      {"DESC", 304},
      {"AS", 305},        {"INNER", 306},   {"OUTER", 307},   {"FULL", 308},     {"JOIN", 309},
      {"ON", 310},        {"GROUP", 311},   {"HAVING", 312},  {"ANY", 313},      {"ALL", 314},
      {"SUM", 315},       {"AVG", 316},     {"COUNT", 317},   {"MIN", 318},      {"MAX", 319},
      {"STDEV", 320},     {"LEFT", 321},    {"RIGHT", 322},   {"LEADING", 323},  {"TRAILING", 324},
      {"BOTH", 325},      {"TRIM", 326},    {"EXTRACT", 327}, {"YEAR", 328},     {"MONTH", 329},
      {"DAY", 330},       {"HOUR", 331},    {"MINUTE", 332},  {"SECOND", 333},   {"FOR", 334},
      {"SUBSTRING", 335}, {"DELETE", 336},  {"UPDATE", 337},  {"INSERT", 338},   {"INTO", 339},
      {"VALUES", 340},    {"SET", 341},     {"CAST", 342},    {"CHAR", 343},     {"INTEGER", 344},
      {"BOOLEAN", 345},   {"DATE", 346},    {"TIME", 347},    {"DATETIME", 348}, {"FLOAT", 349},
      {"NUMERIC", 349},   {"ESCAPE", 350},  {"NOW", 351},     {"CREATE", 352},   {"TABLE", 353},
      {"SMALLINT", 354},  {"MONEY", 355},   {"AUTOINC", 356}, {"PRIMARY", 357},  {"KEY", 358},
      {"BLOB", 359},      {"INDEX", 360},   {"UNIQUE", 361},  {"DROP", 362},     {"TRANSFORM", 363},
      {"PIVOT", 364},     {"MERGE", 365},   {"WITH", 366},    {"IS", 367},       {"NULL", 368},
      {"ALTER", 369},     {"COLUMN", 370},  {"ADD", 371},     {"APPEND", 372},   {"CASE", 373},
      {"WHEN", 374},      {"THEN", 375},    {"ELSE", 376},    {"END", 377},      {"PACK", 378},
      {"ZAP", 379},       {"REINDEX", 380}, {"RANGE", 381},   {"USING", 382},    {"FIELDS", 383},
      {"TO", 384}};
  // Guards the table itself. The loop only checks the rows present, so a dropped or doubled row
  // would otherwise pass.
  ASSERT_EQ(keywords.size(), 101u);
  for (const auto& [word, token] : keywords) {
    EXPECT_EQ(TmrLexer::KeywordToken(word), token) << word;
    std::string lower = word;
    // OR-ing 0x20 lowercases an ASCII capital, for example 'S' (0x53) becomes 's' (0x73). This
    // works here only because every keyword consists of capital letters alone.
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    const Tokens scanned = Scan(lower);
    ASSERT_EQ(scanned.size(), 1u) << word;
    // The keyword must come back as one token whose text is the lower-case input, so recognition
    // ignores case but the token text does not.
    EXPECT_EQ(scanned[0], (std::pair<int, std::string>(token, lower))) << "keeps its case";
  }
  // Near misses must give 0: a keyword with letters added, a keyword prefix, two keywords run
  // together and a single letter. The lookup therefore matches whole words only.
  for (const char* word : {"SELECTS", "SEL", "ORDERBY", "X", "NOWT", "TRANSFORMS", "\xb9"})
    EXPECT_EQ(TmrLexer::KeywordToken(word), 0) << word;
}

// Each case is scanned with no date format, and the expected list is every token up to the end of
// the text. The comparison covers both token numbers and token texts, so a number must keep its
// source spelling and a name must keep its brackets.
TEST(SqlScanner, TokensAndValues) {
  struct Case {
    const char* Text;
    Tokens Expected;
  };
  // These cases pin down several rules. An exponent is taken only by a number that starts with a
  // dot, and only with a sign: ".5e-3" is one token, but "1.5E3" and ".5e3" split. A sign joins a
  // digit right after it, so "a-1" gives a name and a signed number. A name cannot begin with "_".
  // A "$" number becomes decimal text, leading zeros are fine and more than 32 bits is ILLEGAL.
  // "||" scans as PLUS.
  const std::vector<Case> cases = {
      // names
      {"Kalorie P_2 \xa3\xf3\x64\xbc",
       {{IDENT, "Kalorie"}, {IDENT, "P_2"}, {IDENT, "\xa3\xf3\x64\xbc"}}},
      {"[Order Date] [a.b]", {{IDENT, "[Order Date]"}, {IDENT, "[a.b]"}}},
      {"[x\ny]", {{IDENT, "[x\ny]"}}},
      {"_a", {{ILLEGAL, "_"}, {IDENT, "a"}}},
      // numbers
      {"12 1.5 1. .5 .5e-3 .5E+12",
       {{UINT, "12"},
        {NUMERIC, "1.5"},
        {NUMERIC, "1."},
        {NUMERIC, ".5"},
        {NUMERIC, ".5e-3"},
        {NUMERIC, ".5E+12"}}},
      {"1.5E3", {{NUMERIC, "1.5"}, {IDENT, "E3"}}},
      {".5e3", {{NUMERIC, ".5"}, {IDENT, "e3"}}},
      {"-1 +12 -1.5 +2.", {{SINT, "-1"}, {SINT, "+12"}, {NUMERIC, "-1.5"}, {NUMERIC, "+2."}}},
      {"a-1", {{IDENT, "a"}, {SINT, "-1"}}},
      {"a - 1", {{IDENT, "a"}, {MINUS, "-"}, {UINT, "1"}}},
      {"- a", {{MINUS, "-"}, {IDENT, "a"}}},
      // hexadecimal numbers, up to 32 bits
      {"$1F $ff $0 $FFFFFFFF $000000000000001",
       {{NUMERIC, "31"},
        {NUMERIC, "255"},
        {NUMERIC, "0"},
        {NUMERIC, "4294967295"},
        {NUMERIC, "1"}}},
      {"$100000000", {{ILLEGAL, "$100000000"}}},
      {"$G", {{ILLEGAL, "$"}, {IDENT, "G"}}},
      // strings
      {"'abc' \"d'e\" ''", {{STRING, "'abc'"}, {STRING, "\"d'e\""}, {STRING, "''"}}},
      {"'it''s'", {{STRING, "'it''s'"}}},
      {"'''' 'a''b''c'", {{STRING, "''''"}, {STRING, "'a''b''c'"}}},
      {"'a' 'b'", {{STRING, "'a'"}, {STRING, "'b'"}}},
      {"'x\r\ny'", {{STRING, "'x\ny'"}}},
      {"\"a\"\"b\"", {{STRING, "\"a\""}, {STRING, "\"b\""}}},
      {"'abc", {{ILLEGAL, "'"}, {IDENT, "abc"}}},
      {"'a''b", {{ILLEGAL, "'a''b\n"}}},
      // operators and punctuation
      {", ( ) . ; : = * + - ^ / < > <> >= <=",
       {{COMMA, ","},
        {LPAREN, "("},
        {RPAREN, ")"},
        {DOT, "."},
        {SEMICOLON, ";"},
        {COLON, ":"},
        {EQ, "="},
        {STAR, "*"},
        {PLUS, "+"},
        {MINUS, "-"},
        {POWER, "^"},
        {SLASH, "/"},
        {LT, "<"},
        {GT, ">"},
        {NE, "<>"},
        {GE, ">="},
        {LE, "<="}}},
      {"a||b", {{IDENT, "a"}, {PLUS, "+"}, {IDENT, "b"}}},
      {"t.a", {{IDENT, "t"}, {DOT, "."}, {IDENT, "a"}}},
      // comments (which cannot hold "*") and layout
      {"a/* x + y */b(* z *)c", {{IDENT, "a"}, {IDENT, "b"}, {IDENT, "c"}}},
      {"/* a * b */",
       {{SLASH, "/"},
        {STAR, "*"},
        {IDENT, "a"},
        {STAR, "*"},
        {IDENT, "b"},
        {STAR, "*"},
        {SLASH, "/"}}},
      {"COUNT(*)", {{K_COUNT, "COUNT"}, {LPAREN, "("}, {STAR, "*"}, {RPAREN, ")"}}},
      {"(*), f(*)",
       {{LPAREN, "("},
        {STAR, "*"},
        {RPAREN, ")"},
        {COMMA, ","},
        {IDENT, "f"},
        {LPAREN, "("},
        {STAR, "*"},
        {RPAREN, ")"}}},
      {"a(**)b(* ) *)c", {{IDENT, "a"}, {IDENT, "b"}, {IDENT, "c"}}},
      {"\ta\n\tb", {{IDENT, "a"}, {IDENT, "b"}}},
      // characters of no rule
      {"! ? @ \r % &",
       {{ILLEGAL, "!"},
        {ILLEGAL, "?"},
        {ILLEGAL, "@"},
        {ILLEGAL, "\r"},
        {ILLEGAL, "%"},
        {ILLEGAL, "&"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.Text), c.Expected) << c.Text;
}

TEST(SqlScanner, DatesUnderTheDateFormat) {
  struct Case {
    const char* Text;
    const char* Format;
    Tokens Expected;
  };
  // Spaces inside the "#" delimiters are allowed. Text of fewer than 10 characters counting both
  // "#" is dropped with no token ("#1/1/01#" has 8), while a lone "#" is ILLEGAL. After WHERE,
  // dates come out as DummyDate(n) until SELECT, GROUP, ORDER or PIVOT clears the flag. FROM does
  // not clear it, and the keywords work in any case.
  const std::vector<Case> cases = {
      {"#12/31/2001#", "", {{NUMERIC, "37256"}}},
      {"#12/31/2001#", "m/d/yyyy", {{NUMERIC, "37256"}}},
      {"# 1/1/2001 #", "", {{NUMERIC, "36892"}}},
      {"#01/02/1900#", "mm/dd/yyyy", {{NUMERIC, "3"}}},
      {"#31.12.2001#", "dd.mm.yyyy", {{NUMERIC, "37256"}}},
      {"#2001-12-31#", "yyyy-mm-dd", {{NUMERIC, "37256"}}},
      {"#12/31/01  #", "", {{NUMERIC, "37256"}}},
      {"#12/31/99  #", "", {{NUMERIC, "36525"}}},
      {"#02/29/2000#", "", {{NUMERIC, "36585"}}},
      // shorter than 10 characters with both #: skipped
      {"a #1/1/01# b", "", {{IDENT, "a"}, {IDENT, "b"}}},
      {"##", "", {}},
      {"#", "", {{ILLEGAL, "#"}}},
      // WHERE wraps dates until SELECT, GROUP, ORDER or PIVOT
      {"#12/31/2001# WHERE #12/31/2001# FROM #12/31/2001# ORDER #12/31/2001#",
       "",
       {{NUMERIC, "37256"},
        {K_WHERE, "WHERE"},
        {NUMERIC, "DummyDate(37256)"},
        {K_FROM, "FROM"},
        {NUMERIC, "DummyDate(37256)"},
        {K_ORDER, "ORDER"},
        {NUMERIC, "37256"}}},
      {"where #12/31/2001# select #12/31/2001#",
       "",
       {{K_WHERE, "where"},
        {NUMERIC, "DummyDate(37256)"},
        {K_SELECT, "select"},
        {NUMERIC, "37256"}}},
      {"WHERE GROUP #12/31/2001# WHERE PIVOT #12/31/2001#",
       "",
       {{K_WHERE, "WHERE"},
        {K_GROUP, "GROUP"},
        {NUMERIC, "37256"},
        {K_WHERE, "WHERE"},
        {K_PIVOT, "PIVOT"},
        {NUMERIC, "37256"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.Text, c.Format), c.Expected) << c.Text;

  // Each text is at least 10 characters with both "#", so it reaches date conversion and throws
  // rather than being skipped. The faults are a bad month, Feb 29 of a non-leap year, trailing
  // text, the wrong separator, a five-digit year, month 0, an extra part and letters.
  for (const char* bad : {"#13/31/2001#", "#02/29/2001#", "#12/31/2001x#", "#12-31-2001#",
                          "#12/31/20011#", "#0/31/2001 #", "#12/31/2001/1#", "#abcdefghij#"})
    EXPECT_THROW(Scan(bad), EConvertError) << bad;
  try {
    Scan("#13/31/2001#");
  } catch (const EConvertError& e) {
    // The message quotes the date without its "#" delimiters. If nothing were thrown this block
    // would check nothing, which is why the EXPECT_THROW loop above covers that case.
    EXPECT_EQ(e.Message(), "'13/31/2001' is not a valid date");
  }
}

TEST(SqlScanner, DateFormatsAndCenturies) {
  EXPECT_EQ(SqlDateFromText("12/31/2001", DefaultSqlDateFormat), 37256);
  EXPECT_EQ(SqlDateFromText("12/31/2001", ""), 37256);
  // One- and two-digit years get a century: below 50 they go into the 2000s, from 50 up into the
  // 1900s.
  EXPECT_EQ(SqlDateFromText("1/1/1", ""), SqlDateFromText("1/1/2001", ""));
  EXPECT_EQ(SqlDateFromText("1/1/49", ""), SqlDateFromText("1/1/2049", ""));
  EXPECT_EQ(SqlDateFromText("1/1/50", ""), SqlDateFromText("1/1/1950", ""));
  // A four-digit year 1 stays year 1, so day numbers run negative before the start of the range.
  // Day 0 is 12/30/1899, since 01/02/1900 gives 3.
  EXPECT_EQ(SqlDateFromText("1/1/0001", ""), -693593);
  // 31/12/9999 read as day, month, year is 2958465.
  EXPECT_EQ(SqlDateFromText("31/12/9999", "d/m/y"), 2958465);
  EXPECT_EQ(SqlDateFromText("2001 12 31", "yyyy mm dd"), 37256);
  // A format without all three parts reads month, day, year.
  EXPECT_EQ(SqlDateFromText("12/31/2001", "xx"), 37256);
  // A one-digit "0" becomes 2000, but the padded "0000" throws, so only the short form receives a
  // century.
  EXPECT_EQ(SqlDateFromText("1/1/0", ""), SqlDateFromText("1/1/2000", ""));
  EXPECT_THROW(SqlDateFromText("1/1/0000", ""), EConvertError);
  EXPECT_THROW(SqlDateFromText("", ""), EConvertError);
  EXPECT_THROW(SqlDateFromText("1//2001", ""), EConvertError);
}

TEST(SqlScanner, LongNamesAndLines) {
  // Every character of a name is an accepting position of the automaton: 1023 fit.
  EXPECT_EQ(Scan(std::string(1023, 'a')).size(), 1u);
  // One character more than the 1023 that fit throws EMiraError, and so does a 5000-digit number.
  EXPECT_THROW(Scan(std::string(1024, 'a')), EMiraError);
  EXPECT_THROW(Scan(std::string(5000, '1')), EMiraError);
  // A string literal records its match at the closing quote only.
  const std::string literal = "'" + std::string(16000, 'x') + "'";
  EXPECT_EQ(Scan(literal), (Tokens{{STRING, literal}}));
  // A line that the line buffer cannot hold is refused, not cut.
  EXPECT_THROW(Scan("'" + std::string(20000, 'x') + "'"), EMiraError);
  // Many lines are no problem, nor a literal over many lines.
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "a" + std::to_string(i) + "\r\n";
  // 3000 CR LF lines give exactly 3000 names, so line ends neither add tokens nor merge names.
  EXPECT_EQ(Scan(lines).size(), 3000u);
  std::string quoted = "'";
  for (int i = 0; i < 3000; ++i) quoted += "line''s\r\n";
  quoted += "'";
  const Tokens scanned = Scan(quoted);
  ASSERT_EQ(scanned.size(), 1u);
  // Each line "line''s\r\n" has 9 characters. The scanner drops the CR of every CR LF, so the
  // token text is 3000 characters shorter than the input, and the doubled quotes stay as written.
  EXPECT_EQ(scanned[0].second.size(), quoted.size() - 3000);
}

}  // namespace
