// Compiled expressions: field references through the host, their bookkeeping, null rows,
// result-set columns, user functions, size mode, and the builder API as the parser uses it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "engine/sql/MiraErrors.h"
#include "engine/sql/StmtTables.h"
#include "engine/sql/expr/ExprDateTime.h"
#include "engine/sql/expr/ExprFields.h"
#include "engine/sql/expr/ExprLiterals.h"
#include "platform/Exception.h"

using expr_test::AddSampleTable;
using expr_test::Compile;
using expr_test::Describe;
using expr_test::TestDataSet;
using expr_test::TestField;
using expr_test::TestHost;

namespace {

// Each test gets a fresh host holding the sample table T. FHost is declared before FT, so the map
// FT points into exists when FT is bound.
class MainExprTest : public ::testing::Test {
 protected:
  MainExprTest() : FT(AddSampleTable(FHost)) {}

  // AddSampleTable adds only TestFields, so the cast holds; a name that is not in T would
  // dereference null.
  TestField& Field(const char* name) { return static_cast<TestField&>(*FT.FindField(name)); }

  TestHost FHost;
  TestDataSet& FT;
};

}  // namespace

// Codes 16 and 18 are the only rows where the two mappings differ: strings in statements, integers
// in filters. Code 0 maps to string in both.
TEST(ExprFieldTypesTest, FieldTypesMapToExpressionTypes) {
  struct Row {
    int Type;
    TExprType Statement;
    TExprType Filter;
  };
  const std::vector<Row> rows = {
      {1, ttString, ttString},    {2, ttInteger, ttInteger},  {3, ttInteger, ttInteger},
      {4, ttInteger, ttInteger},  {5, ttBoolean, ttBoolean},  {6, ttFloat, ttFloat},
      {7, ttFloat, ttFloat},      {8, ttFloat, ttFloat},      {9, ttFloat, ttFloat},
      {10, ttFloat, ttFloat},     {11, ttFloat, ttFloat},     {12, ttInteger, ttInteger},
      {13, ttInteger, ttInteger}, {14, ttInteger, ttInteger}, {15, ttInteger, ttInteger},
      {16, ttString, ttInteger},  {17, ttInteger, ttInteger}, {18, ttString, ttInteger},
      {19, ttInteger, ttInteger}, {22, ttInteger, ttInteger}, {23, ttString, ttString},
      {24, ttString, ttString},   {25, ttInteger, ttInteger}, {26, ttInteger, ttInteger},
      {29, ttInteger, ttInteger}, {30, ttString, ttString},   {0, ttString, ttString},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FieldExprType(r.Type), r.Statement) << r.Type;
    EXPECT_EQ(FilterFieldExprType(r.Type), r.Filter) << r.Type;
  }
}

// Rows[Row] is the cell that is read, so after one more value is pushed, Row 1 reads the second
// values. Adding a string and an integer concatenates their texts: "Abc" + "7".
TEST_F(MainExprTest, FieldsReadTheCurrentRow) {
  Field("I").Rows.push_back(TExprVariant::FromInteger(-3));
  Field("S").Rows.push_back(TExprVariant::FromString("it's"));
  auto e = Compile("(+ T.S T.I)", &FHost, &FT);
  EXPECT_EQ(e->Expression->GetAsString(), "Abc7");
  FT.Row = 1;
  EXPECT_EQ(e->Expression->GetAsString(), "it's-3");
  FT.Row = 0;
  EXPECT_EQ(Describe("T.M", &FHost), "String memo text");
  // Binary data is not read.
  EXPECT_EQ(Describe("T.BL", &FHost), "Integer 0");
  EXPECT_EQ(Describe("(+ '' T.BL)", &FHost), "String ");
  EXPECT_EQ(Compile("T.BL", &FHost)->Expression->GetAsString(), "");
  // Reads stays 0, so no getter of the blob field was called by any of these expressions.
  EXPECT_EQ(Field("BL").Reads, 0);
  // Lower-case names resolve, since lookups go by upper-case names.
  EXPECT_EQ(Describe("t.i", &FHost), "Integer 7");
}

// With a null operand, = and <> are both false. In + a null counts as 0 or as an empty text.
TEST_F(MainExprTest, NullsAndOuterJoinNullRows) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"(= T.NI 0)", "Boolean FALSE"},        {"(<> T.NI 0)", "Boolean FALSE"},
      {"(= 0 T.NI)", "Boolean FALSE"},        {"(< T.NS 'a')", "Boolean FALSE"},
      {"(= T.NB FALSE)", "Boolean FALSE"},    {"(+ T.NI 1)", "Integer 1"},
      {"(+ T.NS 'x')", "String x"},           {"(ISNULL T.NI TRUE)", "Boolean TRUE"},
      {"(ISNULL T.I TRUE)", "Boolean FALSE"},
  };
  for (const auto& [notation, expected] : cases)
    EXPECT_EQ(Describe(notation, &FHost), expected) << notation;
  // Once T is in NullRows, every field of T reads as null: ISNULL is true and the getters give
  // zero, empty or FALSE.
  FHost.NullRows.insert(&FT);
  const std::vector<std::pair<const char*, const char*>> nullRow = {
      {"(ISNULL T.I TRUE)", "Boolean TRUE"},
      {"T.I", "Integer 0"},
      {"T.S", "String "},
      {"T.F", "Float 0"},
      {"T.B", "Boolean FALSE"},
      {"(= T.I 7)", "Boolean FALSE"},
  };
  for (const auto& [notation, expected] : nullRow)
    EXPECT_EQ(Describe(notation, &FHost), expected) << notation;
}

TEST_F(MainExprTest, ResolutionErrors) {
  // Unknown datasets and fields raise EExpression during resolution, while unknown function names
  // raise EMiraError from BuildNotation. A qualified name with arguments is reported by its last
  // part. T.UPPER is qualified, so it is looked up as a field, not as a function.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"X.A", "EExpression: DataSet X doesn't exists"},
      {"T.ZZ", "EExpression: Field Name ZZ not found"},
      {"(FOO 1)", "EMiraError: Unknown Identifier FOO"},
      {"foo", "EMiraError: Unknown Identifier foo"},
      {"(T.I 1)", "EMiraError: Unknown Identifier I"},
      {"T.UPPER", "EExpression: Field Name UPPER not found"},
  };
  for (const auto& [notation, expected] : cases)
    EXPECT_EQ(Describe(notation, &FHost), expected) << notation;
  // Without a host only the built-in functions resolve.
  EXPECT_EQ(Describe("T.I"), "EExpression: DataSet T doesn't exists");
  EXPECT_EQ(Describe("(UPPER 'a')"), "String A");
}

// In this test the default dataset is T and U is a second dataset.
TEST_F(MainExprTest, ReferenceBookkeeping) {
  TestDataSet& u = FHost.AddDataSet("U");
  u.AddField("X", ftInteger).Rows = {TExprVariant::FromInteger(2)};
  TReferencedDatasetList refs;
  TMainExpr e(&FHost, &FT);
  e.ReferencedDataSets = &refs;
  auto compile = [&](const std::string& notation) {
    e.CompileWith([&](TExprBuilder& b) { expr_test::BuildNotation(notation, b); });
  };
  compile("(+ T.I (* T.F U.X))");
  // Only T.I and T.F count as default-dataset references, not U.X. The value is 7 + 2.5 * 2 = 12.
  EXPECT_EQ(e.DefaultDataSetRefs, 2);
  EXPECT_EQ(e.SingleField, FT.FindField("I"));
  ASSERT_EQ(e.FieldCount, 3);
  EXPECT_EQ(e.Fields[2], u.FindField("X"));
  EXPECT_EQ(e.ReferencedFields.Items(), (std::vector<std::string>{"T.I", "T.F", "U.X"}));
  EXPECT_TRUE(e.IsComplex);
  ASSERT_EQ(refs.Count(), 2);
  // Each dataset is listed once, with a RefCount of how many of its fields were referenced: T
  // twice, U once.
  EXPECT_EQ(refs.Items(refs.IndexOf(FT.Source()))->RefCount, 2);
  EXPECT_EQ(refs.Items(refs.IndexOf(u.Source()))->RefCount, 1);
  EXPECT_EQ(e.Expression->GetAsFloat(), 12);

  // Recompiling resets the counts and IsComplex, but ReferencedFields keeps its earlier names.
  compile("T.F");
  EXPECT_FALSE(e.IsComplex);
  EXPECT_EQ(e.DefaultDataSetRefs, 1);
  EXPECT_EQ(e.FieldCount, 1);
  EXPECT_EQ(e.SingleField, FT.FindField("F"));
  EXPECT_EQ(e.ReferencedFields.Count(), 3);  // names are added once
  // Anything beyond a bare field reference is complex, even parentheses.
  for (const char* complex :
       {"(paren T.F)", "(u- T.F)", "(UPPER T.S)", "NOW", "(cast T.I STRING)"}) {
    compile(complex);
    EXPECT_TRUE(e.IsComplex) << complex;
  }

  auto check = [](TMainExpr& m, const std::string& notation) {
    return m.CheckWith([&](TExprBuilder& b) { expr_test::BuildNotation(notation, b); });
  };
  // On onU the default dataset is U. T.I alone gives false and adding U.X gives true, and
  // SingleField becomes U.X even though T.I comes first.
  TMainExpr onU(&FHost, &u);
  EXPECT_FALSE(check(onU, "T.I"));
  EXPECT_TRUE(check(onU, "(+ T.I U.X)"));
  EXPECT_EQ(onU.SingleField, u.FindField("X"));

  std::string many = "T.I";
  // Eleven wraps make 12 references to T.I. All of them are counted, but FieldCount stops at
  // MaxRecordedFields.
  for (int i = 0; i < 11; ++i) many = "(+ " + many + " T.I)";
  compile(many);
  EXPECT_EQ(e.DefaultDataSetRefs, 12);
  EXPECT_EQ(e.FieldCount, TMainExpr::MaxRecordedFields);
}

// A compile that throws clears the previous Expression instead of keeping it.
TEST_F(MainExprTest, FailureLeavesNoExpression) {
  TMainExpr e(&FHost, &FT);
  e.CompileWith([](TExprBuilder& b) { expr_test::BuildNotation("T.I", b); });
  ASSERT_NE(e.Expression, nullptr);
  EXPECT_THROW(e.CompileWith([](TExprBuilder& b) { expr_test::BuildNotation("(+ T.I T.ZZ)", b); }),
               EExpression);
  EXPECT_EQ(e.Expression, nullptr);
  EXPECT_EQ(e.DefaultDataSetRefs, 2);  // the unknown field was counted before its look-up
  // An empty notation compiles to no expression and zeroes the count.
  e.CompileWith([](TExprBuilder& b) { expr_test::BuildNotation("", b); });
  EXPECT_EQ(e.Expression, nullptr);
  EXPECT_EQ(e.DefaultDataSetRefs, 0);
}

TEST_F(MainExprTest, ResultSetColumnsComeBeforeDatasetFields) {
  expr_test::TestResultField& column = FHost.ResultFields["T.I"];
  column.Type = ttFloat;
  column.Value = TExprVariant::FromFloat(3.5);
  FHost.ResultFields["V.Y"].Value = TExprVariant::FromString("only in the result");
  EXPECT_EQ(Describe("T.I", &FHost), "Float 3.5");
  EXPECT_EQ(Describe("V.Y", &FHost), "String only in the result");
  column.Value = TExprVariant();
  EXPECT_EQ(Describe("(ISNULL T.I TRUE)", &FHost), "Boolean TRUE");
  auto e = Compile("T.I", &FHost, &FT);
  // A result column is not counted as a default-dataset reference, but its name is still recorded.
  EXPECT_EQ(e->DefaultDataSetRefs, 0);
  EXPECT_EQ(e->ReferencedFields.Items(), std::vector<std::string>{"T.I"});
}

TEST_F(MainExprTest, UserFunctions) {
  // The solver sums its arguments and returns null for a sum of 0. "Named" and "UPPER" return
  // fixed texts.
  FHost.UserFunctions = {{"MyFn", ttFloat, 0}, {"Named", ttString, 7}, {"UPPER", ttString, 3}};
  FHost.Solver = [](const std::string& name, TParameterList* params) {
    if (name == "Named") return TExprVariant::FromString("x");
    if (name == "UPPER") return TExprVariant::FromString("mine");
    double sum = 0;
    for (int i = 0; params && i < params->Count(); ++i) sum += (*params)[i].GetAsFloat();
    return sum == 0 ? TExprVariant() : TExprVariant::FromFloat(sum);
  };
  // Lookup ignores case: MYFN and myfn both find MyFn.
  EXPECT_EQ(Describe("(MYFN 1 2.5)", &FHost), "Float 3.5");
  EXPECT_EQ(Describe("(myfn 0)", &FHost), "Float 0");  // a null result reads as 0
  EXPECT_EQ(Describe("(+ 'a' (Named))", &FHost), "String ax");
  EXPECT_EQ(Describe("(UPPER 'a')", &FHost), "String mine");  // declared functions come first
  int before = FHost.Solves;
  auto e = Compile("(MYFN T.I)", &FHost, &FT);
  // Compiling never calls the solver; each getter call does.
  EXPECT_EQ(FHost.Solves, before);
  e->Expression->GetAsFloat();
  e->Expression->GetAsString();
  EXPECT_EQ(FHost.Solves, before + 2);  // every reading asks again
  FHost.AcceptUserFunctions = false;
  // The same error comes when the host refuses the call and when there is no solver.
  EXPECT_EQ(Describe("(MYFN 1)", &FHost), "EExpression: Parameter(s) invalid for function MYFN");
  FHost.AcceptUserFunctions = true;
  FHost.Solver = nullptr;
  EXPECT_EQ(Describe("(MYFN 1)", &FHost), "EExpression: Parameter(s) invalid for function MYFN");
}

// In size mode string values become blanks as wide as the declared size (10 for S, M and NS). IF,
// case and DECODE take their widest branch. A user function gives blanks of its declared size
// without calling the solver, as the unchanged Solves shows.
TEST_F(MainExprTest, SizeModeEstimatesTheWidestText) {
  FHost.UserFunctions = {{"Named", ttString, 7}};
  FHost.Solver = [](const std::string&, TParameterList*) { return TExprVariant::FromString("x"); };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"T.S", std::string(10, ' ')},
      {"T.M", std::string(10, ' ')},
      {"T.NS", std::string(10, ' ')},
      {"(+ 'ab' T.S)", "ab" + std::string(10, ' ')},
      {"(IF (> T.I 0) 'ab' 'abcd')", "abcd"},
      {"(case (when TRUE 'a') (when FALSE 'abc') (else 'ab'))", "abc"},
      {"(DECODE 1 1 'a' 2 'abcde' 'ab')", "abcde"},
      {"(DECODE 1 1 'a' 'abc')", "abc"},
      {"(POS 'x' 'abcdef')", "6"},
      {"(Named)", std::string(7, ' ')},
      {"T.I", "7"},
  };
  int solves = FHost.Solves;
  for (const auto& [notation, expected] : cases) {
    auto e = Compile(notation, &FHost, &FT, true);
    EXPECT_EQ(e->Expression->GetAsString(), expected) << notation;
  }
  EXPECT_EQ(FHost.Solves, solves);
}

TEST_F(MainExprTest, BuilderCallsInTheParsersOrder) {
  // UPPER(T.S) + 'x', as the parser reduces it.
  TMainExpr e(&FHost, &FT);
  // The identifier is pushed first and stays pending. For T.S, CallIdentifier with no argument
  // list resolves it to a field. After EndArguments closes the list, the second CallIdentifier
  // turns "upper" into a call on that list. Binary then takes the two top values.
  e.CompileWith([](TExprBuilder& b) {
    b.IdentifierRef("", "upper");
    b.BeginArguments();
    b.IdentifierRef("t", "s");
    ASSERT_TRUE(b.CallIdentifier());
    b.EndArguments();
    ASSERT_TRUE(b.CallIdentifier());
    b.PushString("x");
    b.Binary(opPlus);
  });
  EXPECT_EQ(e.Expression->GetAsString(), "ABCx");
  EXPECT_EQ(e.ReferencedFields.Items(), std::vector<std::string>{"T.S"});
  // Nested calls and a call with an empty pair of parentheses.
  EXPECT_EQ(Describe("(COPY (UPPER 'abc') (LENGTH 'ab') (MINOF 1))"),
            "EExpression: Invalid parameter to COPY");
  EXPECT_EQ(Describe("(COPY (UPPER 'abc') (LENGTH 'ab') 1)"), "String B");
  EXPECT_EQ(Describe("(in (LENGTH 'ab') (+ 1 1) 3)"), "Boolean TRUE");
  EXPECT_EQ(Describe("(NOW)", &FHost).rfind("Float ", 0), 0u);
}

// A filter field is typed by FilterFieldExprType, so the memo reads as integer 0 and as an empty
// text.
TEST_F(MainExprTest, FilterFieldsReadTheQuerysOwnResult) {
  TFilterFieldExpr s(&Field("S"));
  TFilterFieldExpr memo(&Field("M"));
  TFilterFieldExpr null(&Field("NI"));
  EXPECT_EQ(s.GetExprType(), ttString);
  EXPECT_EQ(s.GetAsString(), "Abc");
  EXPECT_EQ(memo.GetExprType(), ttInteger);
  EXPECT_EQ(memo.GetAsInteger(), 0);
  EXPECT_EQ(memo.GetAsString(), "");
  EXPECT_TRUE(null.GetIsNull());
  EXPECT_FALSE(s.GetIsNull());
}

TEST(ExprDateTimeTest, StrToDateShowsTheErrorAndReadsZero) {
  std::vector<std::string> shown;
  auto make = [&](const char* text) {
    auto params = std::make_unique<TParameterList>();
    params->Add(std::make_unique<TStringLiteral>(text));
    return TStrToDateExpr(std::move(params), [&](const std::string& m) { shown.push_back(m); });
  };
  // Month-first text parses. Day-first text is passed to the callback as a message and reads as 0,
  // and with no callback it still reads 0.
  EXPECT_EQ(make("12/31/2001").GetAsFloat(), 37256);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(make("31/12/2001").GetAsFloat(), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"'31/12/2001' is not a valid date"});
  auto params = std::make_unique<TParameterList>();
  params->Add(std::make_unique<TStringLiteral>("x"));
  EXPECT_EQ(TStrToDateExpr(std::move(params), nullptr).GetAsFloat(), 0);
}

// A Binary, EndArguments, CallIdentifier or CaseWhenThen with nothing to work on raises
// EAssertionFailed, and so does a TakeResult with more than one item left. Unary cannot reach the
// TRUE pushed before the argument list was opened.
TEST(ExprBuilderTest, MisuseIsAnAssertionNotACrash) {
  TExprBuilder b;
  EXPECT_THROW(b.Binary(opPlus), EAssertionFailed);
  EXPECT_THROW(b.EndArguments(), EAssertionFailed);
  EXPECT_THROW(b.CallIdentifier(), EAssertionFailed);
  EXPECT_THROW(b.CaseWhenThen(), EAssertionFailed);
  b.PushBoolean(true);
  b.BeginArguments();
  EXPECT_THROW(b.Unary(opNot), EAssertionFailed);  // the operand lies outside the list
  b.EndArguments();
  b.PushBoolean(false);
  EXPECT_THROW(b.TakeResult(), EAssertionFailed);
}

namespace {

// A random expression over every operator, function and kind of value.
struct RandomExpr {
  // A reference to one shared generator, so each new RandomExpr carries on the same sequence.
  std::mt19937& Rng;

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }

  std::string Atom() {
    static const char* const atoms[] = {
        "0",    "1",    "-1",   "2147483647", "-2147483648", "1e308", "-1e308", "0.0",
        "2.5",  "''",   "'a'",  "'1.5'",      "'12'",        "'%_'",  "TRUE",   "FALSE",
        "T.I",  "T.F",  "T.S",  "T.B",        "T.D",         "T.M",   "T.BL",   "T.NI",
        "T.NF", "T.NS", "T.NB", "PI",         "NOW",         "'x'",   "'\xB9'", "31"};
    return atoms[Pick(static_cast<int>(std::size(atoms)))];
  }

  std::string Build(int depth) {
    // Depth 0, or one chance in four, gives an atom, so Build(4) nests at most four lists.
    if (depth == 0 || Pick(4) == 0) return Atom();
    static const char* const heads[] = {
        "+",           "-",       "*",        "/",        "^",      "div",
        "mod",         "shl",     "shr",      "and",      "or",     "xor",
        "=",           "<>",      "<",        ">",        "<=",     ">=",
        "u-",          "u+",      "not",      "paren",    "if",     "FLOAT",
        "INTEGER",     "BOOLEAN", "between",  "in",       "notin",  "like",
        "TRUNC",       "ROUND",   "ABS",      "ARCTAN",   "COS",    "EXP",
        "FRAC",        "INT",     "LN",       "SIN",      "SQR",    "SQRT",
        "POWER",       "UPPER",   "LOWER",    "COPY",     "POS",    "LENGTH",
        "TRIM",        "LEFT",    "RIGHT",    "YEAR",     "MSEC",   "FORMATDATETIME",
        "FORMATFLOAT", "FORMAT",  "DECODE",   "MINOF",    "MAXOF",  "SQLLIKE",
        "ASCII",       "SQLTRIM", "ROUNDDEC", "TRUNCDEC", "ISNULL", "DUMMYDATE",
        "case"};
    std::string head = heads[Pick(static_cast<int>(std::size(heads)))];
    if (head == "case") {
      std::string s = "(case";
      for (int i = Pick(3); i >= 0; --i)
        s += " (when " + Build(depth - 1) + " " + Build(depth - 1) + ")";
      if (Pick(2)) s += " (else " + Build(depth - 1) + ")";
      return s + ")";
    }
    int arity;
    // Short lower-case heads are the binary operators, and "if" gets 0 to 4 arguments. Functions
    // get 0 to 4 arguments, so wrong counts are tried too. "in" and "notin" are then given one to
    // four values after x.
    if (head == "u-" || head == "u+" || head == "not" || head == "paren") {
      arity = 1;
    } else if (head == "between") {
      arity = 3;
    } else if (head.size() <= 3 && !std::isupper(static_cast<unsigned char>(head[0]))) {
      arity = head == "if" ? Pick(5) : 2;
    } else if (head == "like") {
      // The pattern sometimes gets '!' as its escape.
      return "(like " + Build(depth - 1) + " " + Build(depth - 1) + (Pick(2) ? " '!')" : ")");
    } else {
      arity = Pick(5);
    }
    if (head == "in" || head == "notin") arity = 1 + Pick(4);
    std::string s = "(" + head;
    for (int i = 0; i < arity; ++i) s += " " + Build(depth - 1);
    return s + ")";
  }
};

}  // namespace

// For 20000 expressions from seed 11, Describe's text must name neither a foreign exception nor
// EAssertionFailed. Every seventh compile uses size mode. Each getter catches only the engine's
// Exception, so any other exception escapes and fails the test.
TEST_F(MainExprTest, RandomExpressionsOnlyRaiseEngineErrors) {
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    RandomExpr gen{rng};
    std::string notation = gen.Build(4);
    std::string described = Describe(notation, &FHost, &FT);
    ASSERT_EQ(described.find("foreign"), std::string::npos) << notation << " -> " << described;
    ASSERT_EQ(described.find("EAssertionFailed"), std::string::npos) << notation;
    // Every reading of a compiled tree either answers or raises an engine error.
    std::unique_ptr<TMainExpr> e;
    try {
      e = Compile(notation, &FHost, &FT, i % 7 == 0);
    } catch (const Exception&) {
      continue;
    }
    // An expression that compiled to nothing has no getters to try.
    if (!e->Expression) continue;
    const TExpression& x = *e->Expression;
    try {
      x.GetAsString();
    } catch (const Exception&) {
    }
    try {
      x.GetAsFloat();
    } catch (const Exception&) {
    }
    try {
      x.GetAsInteger();
    } catch (const Exception&) {
    }
    try {
      x.GetAsBoolean();
    } catch (const Exception&) {
    }
    try {
      x.GetIsNull();
    } catch (const Exception&) {
    }
  }
}
