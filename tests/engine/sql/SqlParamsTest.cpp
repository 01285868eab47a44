// Parameters of a statement: where their texts come from (ParamsAsFields, the component's
// values), and that every value becomes exactly one literal, whatever it holds: values built
// to end their literal early and run the rest as SQL stay inside it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SqlGrammarSupport.h"
#include "engine/sql/SqlLiteral.h"
#include "engine/sql/grammar/SqlParamText.h"
#include "platform/Convert.h"
#include "platform/Exception.h"

namespace {

using namespace sql_test;

// Parses "SELECT * FROM t WHERE a = :p" with p set to the value and answers the right side
// of the comparison.
std::string RenderedInWhere(const Variant& value, TFieldType type, TParsed* out = nullptr) {
  TTestQuery query;
  query.SetParam("p", value, type);
  TParsed p = Parse("SELECT * FROM t WHERE a = :p", &query);
  EXPECT_EQ(p.Result, 0) << p.ErrorText;
  const std::string prefix = F("a") + " = ";
  EXPECT_EQ(p.S().WhereStr.substr(0, prefix.size()), prefix);
  const std::string rendered = p.S().WhereStr.substr(prefix.size());
  if (out != nullptr) *out = std::move(p);
  return rendered;
}

// The literal reads back as one string token holding the value.
void ExpectOneLiteral(const std::string& value) {
  TParsed p;
  const std::string literal = RenderedInWhere(value, ftString, &p);
  const auto tokens = Scan(literal);
  ASSERT_EQ(tokens.size(), 1u) << literal;
  EXPECT_EQ(tokens[0].first, mryacc::STRING) << literal;
  EXPECT_EQ(tokens[0].second, literal);
  EXPECT_EQ(UnquoteSqlValue(literal), value) << literal;
  ASSERT_EQ(p.S().WhereOptimizeList.Count(), 1) << literal;
  EXPECT_EQ(p.S().WhereOptimizeList.Items(0)->RangeStart, value) << literal;
  EXPECT_EQ(p.S().WhereOptimizeList.Items(0)->FieldNames, F("a"));
}

TEST(SqlParams, StringValuesStayOneLiteral) {
  struct Case {
    const char* Value;
    const char* Literal;
  };
  const std::vector<Case> cases = {
      {"abc", "'abc'"},
      {"", "''"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a'b\"c", "'a''b\"c'"},
      {"'; DELETE FROM t; --", "\"'; DELETE FROM t; --\""},
      {"x' OR 'a'='a", "\"x' OR 'a'='a\""},
      {"\"' OR 1=1 OR '\"", "'\"'' OR 1=1 OR ''\"'"},
      {"'\"", "'''\"'"},
      {"a\nb", "'a\nb'"},
      {"Zupa pomidorowa z ry\xbf"
       "em",
       "'Zupa pomidorowa z ry\xbf"
       "em'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderedInWhere(c.Value, ftString), c.Literal) << c.Value;
    ExpectOneLiteral(c.Value);
  }
}

TEST(SqlParams, RandomStringValuesStayOneLiteral) {
  // The characters that could end a literal or start something else, and some plain ones.
  const std::string alphabet = "''\"\"ab ;()-/*#\\\n\t,=\xb9\xff";
  std::mt19937 rng(22);
  for (int n = 0; n < 3000; ++n) {
    std::string value;
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) value += alphabet[rng() % alphabet.size()];
    ExpectOneLiteral(value);
    if (HasFailure()) {
      ADD_FAILURE() << "value: " << value;
      return;
    }
  }
}

TEST(SqlParams, ValuesByDataType) {
  struct Case {
    Variant Value;
    TFieldType Type;
    const char* Text;
  };
  const std::vector<Case> cases = {
      {42, ftInteger, "42"},
      {-3, ftSmallint, "-3"},
      {7, ftWord, "7"},
      {9000000000LL, ftLargeint, "9000000000"},
      {5, ftAutoInc, "5"},
      {2.5, ftFloat, "2.5"},
      {1e20, ftFloat, ".1e+21"},
      {-1.5e-7, ftFloat, "-.15e-6"},
      {12.35, ftCurrency, "12.35"},
      {0.5, ftBCD, "0.5"},
      {Variant("12,5"), ftCurrency, "12.5"},
      {Variant(" 7 "), ftInteger, "7"},
      {Variant("1e3"), ftFloat, "1000"},
      {true, ftInteger, "True"},
      {Variant::FromDateTime(37256), ftDate, "37256"},
      {Variant::FromDateTime(37256.5), ftDateTime, "37256.5"},
      {0.75, ftTime, "0.75"},
      {Variant("2001-12-31"), ftDate, "37256"},
      {true, ftBoolean, "True"},
      {0, ftBoolean, "False"},
      {Variant("abc"), ftMemo, "'abc'"},
      {Variant("it's"), ftFixedChar, "\"it's\""},
      {12, ftString, "'12'"},
      {Variant("x"), ftBlob, "'x'"},
      // unknown type: the value's own kind decides
      {Variant("it's"), ftUnknown, "\"it's\""},
      {3, ftUnknown, "3"},
      {0.25, ftUnknown, "0.25"},
      {false, ftUnknown, "False"},
      {Variant::FromDateTime(2), ftUnknown, "2"},
      // no value
      {Variant::Null(), ftString, "''"},
      {Variant(), ftUnknown, "''"},
      {Variant::Null(), ftInteger, ""},
      {Variant::Null(), ftDate, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlParamText({c.Value, c.Type}), c.Text) << c.Text << " " << FieldTypeName(c.Type);

  // What does not read as a value of the parameter's type is refused, never spliced.
  for (const char* text : {"1 OR 1=1", "1); DELETE FROM t", "", "0x10", "nan", "1,5,5", "'1'"})
    EXPECT_THROW(SqlParamText({Variant(text), ftInteger}), Exception) << text;
  EXPECT_THROW(SqlParamText({Variant("yesterday"), ftDate}), Exception);
  EXPECT_THROW(SqlParamText({Variant("maybe"), ftBoolean}), Exception);
  EXPECT_THROW(RenderedInWhere(Variant("1 OR 1=1"), ftFloat), Exception);
}

TEST(SqlParams, NumberTextsReadBackAsNumbers) {
  const char saved = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(SqlNumberText(2.5), "2.5");
  EXPECT_EQ(SqlParamText({2.5, ftFloat}), "2.5");
  FormatSettings().DecimalSeparator = saved;

  for (double v : {0.0, 1.0, -1.0, 2.5, 1e15, 1e20, 1.5e-7, 123456789.125, 1e-300, 1.7e308}) {
    const std::string text = SqlNumberText(v);
    const auto tokens = Scan(text);
    ASSERT_EQ(tokens.size(), 1u) << text;
    // The token's text is the number again (exponent form: .digits e sign digits).
    double back = 0;
    ASSERT_TRUE(
        TryStrToFloat(tokens[0].second[0] == '.' ? "0" + tokens[0].second : tokens[0].second, back))
        << text;
    EXPECT_DOUBLE_EQ(back, v) << text;
  }
  EXPECT_EQ(SqlNumberText(1e20), ".1e+21");
  EXPECT_EQ(SqlNumberText(-2.5e-9), "-.25e-8");
  EXPECT_EQ(SqlNumberText(1e-5), ".1e-4");
  EXPECT_EQ(SqlNumberText(1e-4), "0.0001");
}

TEST(SqlParams, WhereTheTextComesFrom) {
  TTestQuery query;
  query.ParamsAsFields["id"] = "Produkty.ProduktID";
  query.SetParam("id", 5, ftInteger);
  query.SetParam("Name", "it's", ftString);
  query.SetParam("name", "second", ftString);
  TParsed p = Parse(
      "SELECT :id, a FROM t WHERE a = :id AND b = :NAME OR c = :missing AND d IN (:id, :name) "
      "AND e IN (SELECT x FROM u WHERE y = :name)",
      &query);
  ASSERT_EQ(p.Result, 0) << p.ErrorText;
  EXPECT_EQ(p.S().ColumnList.Items(0)->ColumnExpr, F("Produkty.ProduktID"));
  EXPECT_EQ(p.S().WhereStr,
            M("{a} = {Produkty.ProduktID} AND {b} = \"it's\" OR {c} =  AND "
              "( ({d} = {Produkty.ProduktID}) OR ({d} = \"it's\") ) AND {e} = (subquery 0)"));
  EXPECT_EQ(p.Sub(0).WhereStr, M("{y} = \"it's\""));
  // One parameter per use, all in the main statement's list, in the order read.
  EXPECT_EQ(Join(p.S().Params), "id|id|NAME|missing|id|name|name");
  EXPECT_EQ(p.Sub(0).Params.Count(), 0);
  EXPECT_EQ(Join(query.FieldNames), "a|b|c|d|e|x|y") << "parameters report no names";

  // Without a query component every parameter is empty.
  TParsed bare = Parse("SELECT * FROM t WHERE a = :p");
  EXPECT_EQ(bare.S().WhereStr, M("{a} = "));
  EXPECT_EQ(Join(bare.S().Params), "p");
  struct Form {
    const char* Where;
    int Result;
  };
  for (const Form& f : {Form{"a = :", 1}, Form{"a = : p", 0}, Form{"a = :1", 1}, Form{"a = ::p", 1},
                        Form{"a = :[p q]", 0}})
    EXPECT_EQ(Parse(std::string("SELECT * FROM t WHERE ") + f.Where).Result, f.Result) << f.Where;
}

}  // namespace
