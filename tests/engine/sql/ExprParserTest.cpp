// Expression texts: the scanner's tokens, the grammar's precedences, the edge cases of the
// language as text -> value or message, parse errors with their positions, and compiling
// through TMainExpr. T is the sample table: I 7, F 2.5, S 'Abc', B TRUE,
// D 2001-12-31 13:45:30.250, NI, NF, NS and NB null.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "QExprYacc_tokens.h"
#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprLexer.h"
#include "engine/sql/expr/ExprParser.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

using expr_test::DescribeText;

namespace {

// Names a token code for the expected strings. Punctuation tokens are their own character codes
// below 256; any other unnamed code is shown as KEYWORD.
std::string TokenName(int token) {
  using namespace QExprYacc;
  switch (token) {
    case IDENT:
      return "IDENT";
    case UINT:
      return "UINT";
    case SINT:
      return "SINT";
    case NUMERIC:
      return "NUMERIC";
    case STRING:
      return "STRING";
    case NE:
      return "<>";
    case GE:
      return ">=";
    case LE:
      return "<=";
    case ILLEGAL:
      return "ILLEGAL";
    case COMMENT:
      return "COMMENT";
    default:
      if (token < 256) return std::string(1, static_cast<char>(token));
      return "KEYWORD";
  }
}

// "KIND value" per token; blanks, tabs and line ends left out.
std::string Scan(const std::string& text) {
  // The lexer's input, echo and error streams point at local string streams, so the scan reads
  // only the given text and writes nothing outside it.
  std::istringstream in(text);
  std::ostringstream echo, errors;
  TExprLexer lexer;
  lexer.yyinput = &in;
  lexer.yyoutput = &echo;
  lexer.yyerrorfile = &errors;
  std::string out;
  // The guard caps the scan at 10000 tokens. A lexer that never returns 0 then ends the test with
  // "... no end" instead of hanging.
  for (int guard = 0; guard < 10000; ++guard) {
    int token = lexer.yylex();
    // Token 0 marks the end of the input.
    if (token == 0) return out;
    if (token == QExprYacc::BLANK || token == QExprYacc::TAB || token == QExprYacc::NEWLINE)
      continue;
    if (!out.empty()) out += " | ";
    // Each token is printed with the text the lexer left in yylval.yystring; for string literals
    // this is the content without the outer quotes.
    out += TokenName(token) + " " + lexer.yylval.yystring;
  }
  return out + " ... no end";
}

class ExprParserTest : public ::testing::Test {
 protected:
  // Every test gets its own host with a fresh sample table, so read counts and added datasets do
  // not carry over between tests.
  ExprParserTest() { expr_test::AddSampleTable(FHost); }

  void ExpectCases(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [text, expected] : cases)
      EXPECT_EQ(DescribeText(text, &FHost), expected) << text;
  }

  expr_test::TestHost FHost;
};

}  // namespace

TEST(ExprLexerTest, Tokens) {
  // The rows show that $ffffffff is read as a signed 32-bit value (-1) and that nine hex digits
  // are ILLEGAL. A full date literal becomes its day number as NUMERIC, while the short #1/1/01#
  // yields no token and leaves only x. Comment characters at the very start of a text come out as
  // separate tokens, while after 1 they form one COMMENT token.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc Ab_1 \xE6x", "IDENT abc | IDENT Ab_1 | IDENT \xE6x"},
      {"and Or NOT when", "KEYWORD and | KEYWORD Or | KEYWORD NOT | KEYWORD when"},
      {"[My Field] [and]", "IDENT My Field | IDENT and"},
      {"12 1.5 7. .5 .5e-3 .5E+3",
       "UINT 12 | NUMERIC 1.5 | NUMERIC 7. | NUMERIC .5 | "
       "NUMERIC .5e-3 | NUMERIC .5E+3"},
      // An exponent only after a leading point and with a sign.
      {"1.5E3 .5e3", "NUMERIC 1.5 | IDENT E3 | NUMERIC .5 | IDENT e3"},
      {"+5 -12 -1.5 +2.", "SINT +5 | SINT -12 | NUMERIC -1.5 | NUMERIC +2."},
      // A sign before a digit always makes a signed number.
      {"a-1", "IDENT a | SINT -1"},
      {"a - 1", "IDENT a | - - | UINT 1"},
      {"$FF $ffffffff $7FFFFFFF", "NUMERIC 255 | NUMERIC -1 | NUMERIC 2147483647"},
      {"$100000000", "ILLEGAL $100000000"},
      {"'it''s' '' '''' 'a''' 'x'", "STRING it's | STRING  | STRING ' | STRING a' | STRING x"},
      {"'a' 'b'", "STRING a | STRING b"},
      {"\"a''b\" \"\" \"it's\"", "STRING a''b | STRING  | STRING it's"},
      {"'two\nlines'", "STRING two\nlines"},
      {"#12/31/2001# #1/1/01#x", "NUMERIC 37256 | IDENT x"},
      {"#1/2/1899#", "NUMERIC -362"},
      {", ( ) > < = <> >= <= . * + - ^ /",
       ", , | ( ( | ) ) | > > | < < | = = | <> <> | >= >= | <= <= | . . | * * | + + | - - | "
       "^ ^ | / /"},
      {"1/* note */2", "UINT 1 | COMMENT /* note */ | UINT 2"},
      {"/* a * b */", "/ / | * * | IDENT a | * * | IDENT b | * * | / /"},
      {"a;b _c 'open",
       "IDENT a | ILLEGAL ; | IDENT b | ILLEGAL _ | IDENT c | ILLEGAL ' | "
       "IDENT open"},
      {"1\r\n2\t3", "UINT 1 | UINT 2 | UINT 3"},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(Scan(text), tokens) << text;
  // Keyword lookup ignores case but needs the whole word, so ANDY stays an identifier.
  EXPECT_EQ(TExprLexer::Keyword("BeTwEeN"), QExprYacc::BETWEEN);
  EXPECT_EQ(TExprLexer::Keyword("ANDY"), QExprYacc::IDENT);
}

TEST(ExprLexerTest, DateLiteralThatIsNoDateRaisesTheConversionError) {
  try {
    // The error escapes Scan itself, so the date is converted while scanning, before any parsing.
    Scan("1 + #13/45/2001#");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'13/45/2001' is not a valid date");
  }
}

// The edge cases of the language, as text.
TEST_F(ExprParserTest, EdgeCases) {
  // Null fields compare FALSE in both directions, and a CASE with no matching branch and no ELSE
  // gives Integer 0. ROUNDDEC rounds 2.345 up to 2.35, while TRUNCDEC cuts it to 2.34. FORMAT
  // ignores the arguments its format does not use. A double-quoted text has no doubled-quote rule,
  // so "say " closes early and "hi" is left as a stray token.
  ExpectCases({
      {"1 + 'a'", "String 1a"},
      {"5 / 2", "Float 2.5"},
      {"5 DIV 2", "Integer 2"},
      {"2 ^ 3", "Float 8"},
      {"NOT 5", "Integer -6"},
      {"TRUE AND 1", "Integer 1"},
      {"'a' - 1", "EExpression: Operator opMinus incompatible with String"},
      {"T.NI > 0", "Boolean FALSE"},
      {"T.NI < 0", "Boolean FALSE"},
      {"0 < T.NI", "Boolean FALSE"},
      {"ISNULL(T.NI, TRUE)", "Boolean TRUE"},
      {"ISNULL(T.I, TRUE)", "Boolean FALSE"},
      {"CASE WHEN T.I < 0 THEN 1 END", "Integer 0"},
      {"CASE WHEN T.B THEN 1 ELSE 'a' END",
       "EExpression: Expressions in THEN section must be all of same type"},
      {"'abc' LIKE 'a%'", "Boolean TRUE"},
      {"'abc' LIKE '%bc'", "Boolean TRUE"},
      {"'abc' LIKE 'a_c'", "Boolean TRUE"},
      {"'abc' LIKE '_bc'", "Boolean TRUE"},
      {"'a%c' LIKE 'a\\%c' ESCAPE '\\'", "Boolean TRUE"},
      {"'abc' LIKE 'ab'", "Boolean FALSE"},
      {"ROUNDDEC(2.345, 2)", "Float 2.35"},
      {"TRUNCDEC(2.345, 2)", "Float 2.34"},
      {"ROUNDDEC(2.5, 0)", "Float 3"},
      {"SQLTRIM('x', 'xxaxx', 2)", "String a"},
      {"SQLTRIM('xx', 'a', 0)", "EExpression: Length of trimmed char in TRIM function must be 1"},
      {"FOO(1)", "EMiraError:  Unknown Identifier FOO at line : 1, Column: 5, token: )"},
      // At the end of the text the position is past the line end and the token empty.
      {"foo", "EMiraError:  Unknown Identifier foo at line : 1, Column: 4, token: "},
      {"FORMAT('%d %d', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
       "21, 22, 23, 24, 25)",
       "String 1 2"},
      // A doubled quote inside a single-quoted literal is one quote character.
      {"'it''s'", "String it's"},
      {"LENGTH('''')", "Integer 1"},
      {"'it''s' = \"it's\"", "Boolean TRUE"},
      {"\"say \"\"hi\"\"\"", "EMiraError:  syntax error at line : 1, Column: 6, token: \"hi\""},
  });
}

TEST_F(ExprParserTest, PrecedenceAndAssociativity) {
  // SHL binds tighter than + (1 SHL 2 + 1 = 5, not 1 SHL 3 = 8) but shares a level with MOD, read
  // left to right: 7 MOD 4 SHL 1 = 3 SHL 1 = 6, not 7 MOD 8 = 7. ^ groups to the right: 2 ^ 9 =
  // 512, not 8 ^ 2 = 64. Unary minus binds looser than ^. AND, OR and XOR share one level, so TRUE
  // OR TRUE AND FALSE is (TRUE OR TRUE) AND FALSE. BETWEEN bounds are read as the tested value's
  // type. A LIKE pattern must be a literal.
  ExpectCases({
      {"1 + 2 * 3", "Integer 7"},
      {"(1 + 2) * 3", "Integer 9"},
      {"10 - 2 - 3", "Integer 5"},
      {"64 DIV 4 DIV 2", "Integer 8"},
      {"T.I MOD 4 SHL 1", "Integer 6"},
      {"1 SHL 2 + 1", "Integer 5"},  // the shift binds tighter than the sum
      {"2 ^ 3 ^ 2", "Float 512"},
      {"- 2 ^ 2", "Float -4"},
      {"-2 ^ 2", "Float 4"},  // -2 is one signed number
      {"2 * - 3", "Integer -6"},
      {"NOT TRUE AND FALSE", "Boolean FALSE"},
      {"NOT (TRUE AND FALSE)", "Boolean TRUE"},
      {"NOT 1 = -2", "Boolean TRUE"},  // NOT takes only the operand after it
      {"NOT NOT TRUE", "Boolean TRUE"},
      {"1 = 1 AND 2 = 2", "Boolean TRUE"},
      {"FALSE AND TRUE OR TRUE", "Boolean TRUE"},  // one level, left to right
      {"TRUE OR TRUE AND FALSE", "Boolean FALSE"},
      {"TRUE XOR TRUE OR TRUE", "Boolean TRUE"},
      {"1 < 2 = TRUE", "Boolean TRUE"},
      {"1 + 1 BETWEEN 1 AND 2", "Boolean TRUE"},
      {"T.I NOT BETWEEN 1 AND 5", "Boolean TRUE"},
      {"T.I BETWEEN -10 AND 10", "Boolean TRUE"},
      {"T.D BETWEEN #12/31/2001# AND #1/1/2002#", "Boolean TRUE"},
      {"T.I BETWEEN 1.5 AND 10",
       "EExpression: Cannot read Float as Integer"},  // by the value's type
      {"3 BETWEEN 1 AND 5 AND FALSE", "Boolean FALSE"},
      {"T.I IN (1, 7)", "Boolean TRUE"},
      {"T.I NOT IN (1, 7)", "Boolean FALSE"},
      {"T.I IN ()", "Boolean FALSE"},
      {"T.I NOT IN", "Boolean TRUE"},
      {"T.I + 1 IN (8)", "Boolean TRUE"},
      {"'a' + T.S LIKE 'aA%'", "Boolean TRUE"},
      {"T.S NOT LIKE 'A%' OR TRUE", "Boolean TRUE"},
      {"TRUE = 'Abc' LIKE T.S", "EMiraError:  syntax error at line : 1, Column: 18, token: T"},
      {"TRUE = T.S LIKE 'A%'", "Boolean TRUE"},  // LIKE before =
      {"IF(T.B, 'y', 'n') + '!'", "String y!"},
  });
}

TEST_F(ExprParserTest, NamesCastsAndCalls) {
  // Names ignore case, allow blanks around the dot, and Pi needs no parentheses. CAST to INTEGER
  // truncates (2.7 gives 2). A lone short date literal is dropped, so nothing is compiled. "-
  // 2147483648" is a Float literal negated, while "-2147483648" is one signed token that fits
  // Integer. $FF is NUMERIC, so adding 1 gives Float 256.
  ExpectCases({
      {"[T].[I] * 2", "Integer 14"},
      {"t.i + 1", "Integer 8"},
      {"T . I", "Integer 7"},
      {"upper(T.S)", "String ABC"},
      {"Pi", "Float 3.14159265358979"},
      {"PI()", "Float 3.14159265358979"},
      {"CAST('12' AS INTEGER) + 1", "Integer 13"},
      {"cast(2.7 as integer)", "Integer 2"},
      {"CAST(T.I AS STRING) + 'x'", "String 7x"},
      {"CAST(1 AS FLOAT)", "Float 1"},
      {"CAST(TRUE AS BOOLEAN)", "Boolean TRUE"},
      {"INTEGER('12')", "Integer 12"},
      {"FLOAT('1.5') * 2", "Float 3"},
      {"BOOLEAN(T.B)", "Boolean TRUE"},
      {"FLOAT", "EExpression: Parameter(s) invalid for function FLOAT"},
      {"IF(1, 2, 3)", "EExpression: IF: Invalid parameters"},
      {"IF", "EExpression: IF: Invalid parameters"},
      {"CASE WHEN FALSE THEN 'a' WHEN TRUE THEN 'b' ELSE 'c' END", "String b"},
      {"CASE WHEN TRUE THEN CASE WHEN FALSE THEN 1 ELSE 2 END END", "Integer 2"},
      {"COPY(UPPER(T.S), LENGTH('ab'), MINOF(1))", "EExpression: Invalid parameter to COPY"},
      {"COPY(UPPER(T.S), LENGTH('ab'), 1)", "String B"},
      {"SQLLIKE(T.S, 'A%', '')", "Boolean TRUE"},
      {"DummyBoolean(True) AND T.B", "Boolean TRUE"},
      {"DummyDate(37256) < T.D", "Boolean TRUE"},
      {"X.Y", "EExpression: DataSet X doesn't exists"},
      {"T.ZZ", "EExpression: Field Name ZZ not found"},
      {"T.I(1)", "EMiraError:  Unknown Identifier I at line : 1, Column: 5, token: )"},
      {"1 /* one */ + /* two */ 2", "Integer 3"},
      {"1 +\n\t2", "Integer 3"},
      {"", "no expression"},
      {" /* nothing */ ", "no expression"},
      {"#1/1/01#", "no expression"},  // too short for a date: skipped
      {"#12/31/2001#", "Float 37256"},
      {"YEAR(#2/29/2024#)", "Integer 2024"},
      {"#12/31/2001# + 1 < T.D", "Boolean FALSE"},
      {"$FF + 1", "Float 256"},
      {"2147483647", "Integer 2147483647"},
      {"2147483648", "Float 2147483648"},
      {"-2147483648", "Integer -2147483648"},
      {"- 2147483648", "Float -2147483648"},
      {"99999999999999999999", "Float 1E20"},
  });
}

TEST_F(ExprParserTest, ParseErrorsNameTheirPosition) {
  ExpectCases({
      {"1 +", "EMiraError:  syntax error at line : 1, Column: 4, token: "},
      {"(1", "EMiraError:  syntax error at line : 1, Column: 3, token: "},
      {"1 2", "EMiraError:  syntax error at line : 1, Column: 2, token: 2"},
      {"T.I-1", "EMiraError:  syntax error at line : 1, Column: 3, token: -1"},
      {"1 +\n\n  )", "EMiraError:  syntax error at line : 3, Column: 2, token: )"},
      {"1 ; 2", "EMiraError:  syntax error at line : 1, Column: 2, token: ;"},
      {"'open", "EMiraError:  syntax error at line : 1, Column: 0, token: '"},
      {"CASE WHEN TRUE THEN 1", "EMiraError:  syntax error at line : 1, Column: 22, token: "},
      {"CASE END", "EMiraError:  syntax error at line : 1, Column: 5, token: END"},
      {"CAST(1 AS DATE)", "EMiraError:  syntax error at line : 1, Column: 10, token: DATE"},
      {"CAST(1, 2)", "EMiraError:  syntax error at line : 1, Column: 6, token: ,"},
      {"$1FFFFFFFF", "EMiraError:  syntax error at line : 1, Column: 0, token: $1FFFFFFFF"},
      {"1 BETWEEN T.I AND 2", "EMiraError:  syntax error at line : 1, Column: 10, token: T"},
      {"T.S LIKE T.S", "EMiraError:  syntax error at line : 1, Column: 9, token: T"},
      {"'a' LIKE 'a' ESCAPE 1", "EMiraError:  syntax error at line : 1, Column: 20, token: 1"},
      {"F(1,)", "EMiraError:  syntax error at line : 1, Column: 4, token: )"},
      {"T.", "EMiraError:  syntax error at line : 1, Column: 3, token: "},
      {"#1/1/01# + 1", "Integer 1"},  // the short literal is skipped
      {"1 + #1/1/01#", "EMiraError:  syntax error at line : 1, Column: 13, token: "},
      {"1 + #13/45/2001#", "EConvertError: '13/45/2001' is not a valid date"},
  });
}

TEST_F(ExprParserTest, DeepTextsAreRefusedNotOverflowed) {
  // Nesting fills the parser's stack.
  std::string nested = std::string(2000, '(') + "1" + std::string(2000, ')');
  std::string described = DescribeText(nested, &FHost);
  // rfind at position 0 returning 0 checks that the description starts with the overflow message.
  EXPECT_EQ(described.rfind("EMiraError:  yyparse stack overflow at line : 1", 0), 0u) << described;
  // A flat chain parses with a small stack but makes a deep tree; up to the limit it
  // evaluates, beyond it is refused.
  auto chain = [](int terms) {
    std::string text = "1";
    for (int i = 1; i < terms; ++i) text += i % 20 == 0 ? " +\n1" : " + 1";
    return text;
  };
  // Half the limit evaluates, and its value equals the number of terms.
  EXPECT_EQ(DescribeText(chain(TExprBuilder::MaxDepth / 2), &FHost),
            "Integer " + std::to_string(TExprBuilder::MaxDepth / 2));
  EXPECT_EQ(DescribeText(chain(TExprBuilder::MaxDepth + 1), &FHost),
            "EMiraError: Expression nested deeper than 10000 levels");
  std::string calls;
  // 200 nested calls stay within both limits. The expected result shows ABS returning Float.
  for (int i = 0; i < 200; ++i) calls += "ABS(";
  calls += "-1" + std::string(200, ')');
  EXPECT_EQ(DescribeText(calls, &FHost), "Float 1");
}

TEST_F(ExprParserTest, NumbersInTextsDoNotFollowTheDecimalSeparator) {
  // The saved settings are restored right after the two evaluations and before any check, so later
  // tests see the original separator.
  TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = ',';
  std::string sum = DescribeText("1.5 + .5e+1", &FHost);
  std::string cast = DescribeText("FLOAT('2,5')", &FHost);
  FormatSettings() = saved;
  // 1.5 + .5e+1 is 1.5 + 5 = 6.5 even with ',' set; only the printed result uses the comma.
  EXPECT_EQ(sum, "Float 6,5");  // the text of the result does follow it
  EXPECT_EQ(cast, "Float 2,5");
}

TEST_F(ExprParserTest, CompiledExpressionKeepsItsReferences) {
  TExprDataSet* t = FHost.DataSetByName("T");
  // A second table U with one integer field lets references to a table other than the default be
  // counted apart.
  FHost.AddDataSet("U").AddField("X", ftInteger).Rows = {TExprVariant::FromInteger(1)};
  TMainExpr expr(&FHost, t);
  // The three references to the default table T are counted, and the field list keeps each field
  // once in first-seen order: T.I written twice in different cases, then U.X, then T.F.
  EXPECT_TRUE(expr.CheckExpression("t.I + T.i + u.X > [T].[F]"));
  EXPECT_EQ(expr.DefaultDataSetRefs, 3);
  EXPECT_TRUE(expr.IsComplex);
  EXPECT_EQ(expr.ReferencedFields.Items(), (std::vector<std::string>{"T.I", "U.X", "T.F"}));
  ASSERT_NE(expr.Expression, nullptr);

  // A single reference to another table is not complex and counts no default-table references;
  // CheckExpression's result follows IsComplex here.
  EXPECT_FALSE(expr.CheckExpression("U.X"));
  EXPECT_FALSE(expr.IsComplex);
  EXPECT_EQ(expr.DefaultDataSetRefs, 0);

  EXPECT_TRUE(expr.CheckExpression("(T.I)"));
  EXPECT_TRUE(expr.IsComplex);  // parentheses count as an operation

  // A failure leaves no expression, whatever the previous text left.
  EXPECT_THROW(expr.ParseExpression("T.I +"), EMiraError);
  EXPECT_EQ(expr.Expression, nullptr);
  // A valid text is compiled again so that the next failure starts from a non-null expression.
  EXPECT_TRUE(expr.CheckExpression("T.I"));
  EXPECT_THROW(expr.ParseExpression("T.NOPE"), EExpression);
  EXPECT_EQ(expr.Expression, nullptr);
  // An empty text compiles to no expression and does not throw.
  expr.ParseExpression("");
  EXPECT_EQ(expr.Expression, nullptr);
}

namespace {

// A random integer expression as a tree, printed as text with only the parentheses that the
// precedences need (plus some that they do not), and its value by a 64-bit oracle.
struct RandomText {
  std::mt19937& Rng;

  struct Result {
    std::string Text;
    int Level;  // how tightly the text binds: 9 for an operand, else the operator's level
    std::optional<int64_t> Value;
    std::string Error;
  };

  // Any value outside the 32-bit range becomes the expected overflow error; the text and level are
  // kept either way, so an outer operator can still print this text.
  static Result Fit(std::string text, int level, int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX)
      return {std::move(text), level, std::nullopt, "EIntOverflow: Integer overflow"};
    return {std::move(text), level, v, ""};
  }

  // Adds parentheses only when needed is true.
  static std::string Wrap(const Result& r, bool needed) {
    return needed ? "(" + r.Text + ")" : r.Text;
  }

  // Kind 0 is a literal, kind 1 adds parentheses the precedences do not need, kind 2 is unary
  // minus, and higher kinds are binary operators.
  Result Build(int depth) {
    // Negative pool values print as "-1" and "-13", which the lexer reads as single signed
    // numbers.
    static const int64_t pool[] = {0, 1, -1, 2, 3, 7, -13, 100, 65536, 46341, INT32_MAX};
    int kind = std::uniform_int_distribution<int>(0, depth > 0 ? 9 : 0)(Rng);
    if (kind == 0) {
      int64_t v = pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(Rng)];
      return {std::to_string(v), 9, v, ""};
    }
    if (kind == 1) {
      Result a = Build(depth - 1);
      Result r{"(" + a.Text + ")", 9, a.Value, a.Error};
      return r;
    }
    if (kind == 2) {
      Result a = Build(depth - 1);
      // Any binary operation under a unary minus is parenthesised, because unary minus binds
      // tighter than all of them. A literal or another minus stays bare.
      std::string text = "- " + Wrap(a, a.Level < 6);
      return a.Value ? Fit(text, 6, -*a.Value) : Result{text, 6, std::nullopt, a.Error};
    }
    struct Op {
      const char* Text;
      int Level;
    };
    // Levels: + and - at 4; *, DIV and MOD at 5; AND, XOR and OR all at 1, matching the one-level,
    // left-to-right grouping tested above.
    static const Op ops[] = {{"+", 4},   {"-", 4},   {"*", 5},   {"DIV", 5},
                             {"MOD", 5}, {"AND", 1}, {"XOR", 1}, {"OR", 1}};
    const Op& op = ops[kind - 2 < 8 ? kind - 2 : 0];
    Result a = Build(depth - 1);
    Result b = Build(depth - 1);
    // The left operand is wrapped only when it binds looser than the operator. The right operand
    // is also wrapped at an equal level, since these operators group to the left: "10 - (2 - 3)"
    // needs its parentheses and "10 - 2 - 3" does not.
    std::string text =
        Wrap(a, a.Level < op.Level) + " " + op.Text + " " + Wrap(b, b.Level <= op.Level);
    if (!a.Value) return {text, op.Level, std::nullopt, a.Error};
    if (!b.Value) return {text, op.Level, std::nullopt, b.Error};
    int64_t x = *a.Value, y = *b.Value;
    std::string o = op.Text;
    if (o == "+") return Fit(text, op.Level, x + y);
    if (o == "-") return Fit(text, op.Level, x - y);
    if (o == "*") return Fit(text, op.Level, x * y);
    // Bitwise results of two 32-bit values stay in range, but they go through Fit like the rest.
    if (o == "AND") return Fit(text, op.Level, x & y);
    if (o == "XOR") return Fit(text, op.Level, x ^ y);
    if (o == "OR") return Fit(text, op.Level, x | y);
    // Zero is checked before DIV and MOD. INT32_MAX DIV -1 fits, and C++ / truncates toward zero
    // as the evaluator's DIV does.
    if (y == 0) return {text, op.Level, std::nullopt, "EDivByZero: Division by zero"};
    if (o == "DIV") return Fit(text, op.Level, x / y);
    return Fit(text, op.Level, x % y);
  }
};

}  // namespace

TEST(ExprParserRandomTest, IntegerTextsMatchA64BitOracle) {
  std::mt19937 rng(1999);
  for (int i = 0; i < 3000; ++i) {
    RandomText gen{rng};
    RandomText::Result r = gen.Build(5);
    std::string want = r.Value ? "Integer " + std::to_string(*r.Value) : r.Error;
    // No host is passed because the texts contain only literals and operators.
    ASSERT_EQ(DescribeText(r.Text), want) << r.Text;
  }
}
