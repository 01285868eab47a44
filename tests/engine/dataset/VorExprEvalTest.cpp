// Evaluating filters against one record: the comparisons, partial and case-insensitive
// string compares, LIKE, IN, NOT, nulls with and without SQL rules, and the failures of
// filters the engine does not evaluate.
#include <gtest/gtest.h>

#include <utility>

#include "FilterTestSupport.h"
#include "engine/storage/VorErrors.h"

namespace {

using namespace filter_test;

using TRow = std::vector<std::pair<const char*, TFilterValue>>;

// Row overrides fields of the standard record; Options and SqlNulls go to Prepared.
struct TEvalCase {
  const char* Text;
  TRow Row;  // changes to the standard record
  bool Expected;
  TFilterOptions Options = 0;
  bool SqlNulls = false;
};

// Cases with an empty Row test these values directly; "Name LIKE '%de_'", for example, matches
// "Abcdef".
void SetStandardRecord(TFakeDataSet& ds) {
  ds.Set("Name", S("Abcdef"));
  ds.Set("City", S("Berlin"));
  ds.Set("X", N(3));
  ds.Set("I", N(10));
  ds.Set("W", N(65535));
  ds.Set("Price", F(2.5));
  // The currency 12500 reads as 1.25, which the case "Cost = 1.25" relies on.
  ds.Set("Cost", TFilterValue::FromCurrency(12500));
  ds.Set("Born", D(2024, 2, 29));
  // 10.5 / 24 of a day is 10:30, which "At = '10:30'" matches.
  ds.Set("At", TFilterValue::FromDateTime(10.5 / 24));
  ds.Set("Stamp", D(2024, 2, 29, 13, 45, 10));
  ds.Set("Active", B(true));
  ds.Set("Id", N(7));
}

constexpr TFilterOptions CI = foCaseInsensitive;
constexpr TFilterOptions NoPartial = foNoPartialCompare;

TEST(VorExprEvalTest, EvaluatesFiltersAgainstTheRecord) {
  // A trailing * in a compared constant makes a prefix match, case-sensitive unless CI; with
  // NoPartial the * is literal. Without SqlNulls a null sorts below every value (X < 5 true, X > 5
  // false, X = NULL true) and a null boolean acts as false; with SqlNulls every comparison with a
  // null is false, although NOT of such a comparison is true.
  const TEvalCase cases[] = {
      // partial compare
      {"Name = 'Ab*'", {{"Name", S("Abc")}}, true},
      {"Name = 'Ab*'", {{"Name", S("Ab")}}, true},
      {"Name = 'Ab*'", {{"Name", S("A")}}, false},
      {"Name = 'Ab*'", {{"Name", S("")}}, false},
      {"Name = 'Ab*'", {{"Name", S("aBc")}}, false},
      {"Name = 'Ab*'", {{"Name", S("Xb")}}, false},
      {"Name = 'Ab*'", {{"Name", Null()}}, false},
      {"Name <> 'Ab*'", {{"Name", S("Abc")}}, false},
      {"Name <> 'Ab*'", {{"Name", S("Xyz")}}, true},
      {"Name = 'Ab*'", {{"Name", S("Abc")}}, false, NoPartial},
      {"Name = 'Ab*'", {{"Name", S("Ab*")}}, true, NoPartial},
      {"Name = 'ab*'", {{"Name", S("ABCD")}}, true, CI},
      // case-insensitive
      {"Name = 'abc'", {{"Name", S("ABC")}}, true, CI},
      {"Name = 'abc'", {{"Name", S("abcd")}}, false, CI},
      {"Name = 'abc'", {{"Name", S("ABC")}}, false},
      {"Name > 'abc'", {{"Name", S("ABD")}}, true, CI},
      {"Name < 'abc'", {{"Name", S("ABD")}}, true},
      {"Name IN ('x', 'abc')", {{"Name", S("ABC")}}, true, CI},
      {"Name IN ('x', 'abc')", {{"Name", S("ABC")}}, false},
      {"Name = City", {{"Name", S("berlin")}}, true, CI},
      // LIKE
      {"Name LIKE 'A_c%'", {{"Name", S("Abcdef")}}, true},
      {"Name LIKE 'A_c%'", {{"Name", S("Acb")}}, false},
      {"Name LIKE 'A_c%'", {{"Name", S("abcdef")}}, false},
      {"Name LIKE 'A_c%'", {{"Name", S("abcdef")}}, true, CI},
      {"Name LIKE '%de_'", {}, true},
      {"Name LIKE 'Abcdef%%'", {}, true},
      {"Name LIKE 'A%*'", {{"Name", S("A")}}, true},
      {"Name LIKE 'Ab*'", {{"Name", S("Abcd")}}, true},
      {"Name LIKE 'A%'", {{"Name", Null()}}, false},
      {"Name NOT LIKE 'B%'", {}, true},
      {"'abc' LIKE 'a%'", {}, true},
      {"Name LIKE City", {{"City", S("A%")}}, true},
      // IN and NOT
      {"X IN (1, 2, 3)", {{"X", N(3)}}, true},
      {"X IN (1, 2, 3)", {{"X", N(4)}}, false},
      {"X IN (1, 2, 3)", {{"X", Null()}}, false},
      {"X NOT IN (1, 2)", {{"X", N(3)}}, true},
      {"Name IN ('')", {{"Name", Null()}}, false},
      {"NOT (X = 1)", {{"X", N(2)}}, true},
      {"NOT (X = 1)", {{"X", N(1)}}, false},
      // nulls
      {"X < 5", {{"X", Null()}}, true},
      {"X < 5", {{"X", Null()}}, false, 0, true},
      {"X <= 5", {{"X", Null()}}, false, 0, true},
      {"X > 5", {{"X", Null()}}, false},
      {"X > 5", {{"X", Null()}}, false, 0, true},
      {"X <> 5", {{"X", Null()}}, true},
      {"X <> 5", {{"X", Null()}}, false, 0, true},
      {"X IN (1, 2)", {{"X", Null()}}, false, 0, true},
      {"NOT (X = 5)", {{"X", Null()}}, true, 0, true},
      {"Name <> 'abc'", {{"Name", Null()}}, true, foCaseInsensitive},
      {"Name <> 'abc'", {{"Name", Null()}}, false, foCaseInsensitive, true},
      {"Name LIKE '%'", {{"Name", Null()}}, true},
      {"Name LIKE '%'", {{"Name", Null()}}, false, 0, true},
      {"X = NULL", {{"X", Null()}}, true},
      {"X IS NOT NULL", {{"X", Null()}}, false},
      {"Name IS NULL", {}, false},
      {"Name < 'a'", {{"Name", Null()}}, false, 0, true},
      {"NOT Active", {{"Active", Null()}}, true},
      {"Active AND X = 3", {{"Active", Null()}}, false},
      {"Active OR X = 3", {{"Active", Null()}}, true},
      // constants of every width
      {"X = -1", {{"X", N(-1)}}, true},
      {"W = 65535", {}, true},
      {"I >= -2147483648", {}, true},
      {"Id = 7", {}, true},
      {"Price > 2.4 AND Price < 2.6", {}, true},
      {"Price = 2.5", {}, true},
      {"Cost = 1.25", {}, true},
      {"Active = TRUE", {}, true},
      {"Active = FALSE", {}, false},
      {"Born = '2024-02-29'", {}, true},
      {"Born > '31.12.1999'", {}, true},
      {"Born < '0001-01-02'", {{"Born", D(1, 1, 1)}}, true},
      {"At < '12:00'", {}, true},
      {"At = '10:30'", {}, true},
      {"Stamp = '2024-02-29 13:45:10'", {}, true},
      {"Stamp > '2024-02-29'", {}, true},
      {"Stamp < '2024-02-29 13:45:10.001'", {}, true},
      // fields against fields, logic, constants alone
      {"X < I", {}, true},
      {"Price < X", {}, true},
      {"Name > City", {}, false},
      {"X = 3 AND (I = 1 OR I = 10)", {}, true},
      {"X = 3 AND NOT (I = 1 OR I = 10)", {}, false},
      {"1 = 1", {}, true},
      {"1 = 2", {}, false},
      {"1 < 1.5", {}, true},
  };
  // Each case starts from a new dataset holding the standard record, applies its Row, then
  // evaluates the prepared filter.
  for (const TEvalCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " options " + std::to_string(c.Options) +
                 (c.SqlNulls ? " sql" : ""));
    TFakeDataSet ds(StandardFields());
    SetStandardRecord(ds);
    for (const auto& [field, value] : c.Row) ds.Set(field, value);
    EXPECT_EQ(Prepared(ds, c.Text, c.Options, c.SqlNulls)->EvaluateTree(), c.Expected);
  }
}

TEST(VorExprEvalTest, PolishTextsUnderTheLocaleCollation) {
  const std::string lodz =
      "\xB3\xF3"
      "d\x9F";  // lodz with its Polish letters, small
  const std::string lodzUpper =
      "\xA3\xD3"
      "D\x8F";  // and capital
  struct TCase {
    std::string Text;
    TFilterOptions Options;
    bool Expected;
  };
  const TCase cases[] = {
      {"Name = '" + lodz + "'", CI, true},
      {"Name = '" + lodz + "'", 0, false},
      {"Name = '" + lodz.substr(0, 2) + "*'", CI, true},
      {"Name LIKE '" + lodz.substr(0, 1) + "%'", CI, true},
      {"Name LIKE '" + lodz.substr(0, 1) + "%'", 0, false},
      {"Name > 'L'", 0, true},  // the locale puts the stroked l after plain l
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFakeDataSet ds(StandardFields());
    ds.Set("Name", S(lodzUpper));
    auto p = Prepared(ds, c.Text, c.Options);
    // CompareAnsiKeys replaces the default comparison, so case folding and order follow the locale
    // rather than the byte values.
    p->SetCompareFunc(&CompareAnsiKeys);
    EXPECT_EQ(p->EvaluateTree(), c.Expected);
  }
}

struct TFailCase {
  const char* Text;
  int Code;
  const char* Custom;
};

// A bare field or constant fails with 10051; arithmetic and functions fail with 10115 and the
// operator's name in the message, even after an AND whose first part is true.
TEST(VorExprEvalTest, FiltersTheEngineDoesNotEvaluateFail) {
  const TFailCase cases[] = {
      {"X", 10051, ""},
      {"TRUE", 10051, ""},
      {"'abc'", 10051, ""},
      {"Price + 1 > 2", 10115, "coADD"},
      {"-X = 1", 10115, "coMINUS"},
      {"UPPER(Name) = 'A'", 10115, "coUPPER"},
      {"X = 3 AND X * 2 = 6", 10115, "coMUL"},
  };
  for (const TFailCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFakeDataSet ds(StandardFields());
    SetStandardRecord(ds);
    auto p = Prepared(ds, c.Text);
    try {
      p->EvaluateTree();
      ADD_FAILURE() << "evaluated";
    } catch (const EVorDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode, c.Code);
      EXPECT_NE(e.Message().find(c.Custom), std::string::npos) << e.Message();
    }
  }
}

TEST(VorExprEvalTest, StringComparisonsNeedACollation) {
  TFakeDataSet ds(StandardFields());
  SetStandardRecord(ds);
  for (const char* text : {"Name = 'Abcdef'", "Name = 'Ab*'", "Name = City"}) {
    SCOPED_TRACE(text);
    // A parser built directly has no compare function set, so every string comparison, partial or
    // against another field, fails with 10065.
    TVorExprParser p(ds, IdentityFieldTypeMap(), 0, text);
    p.BuildNodeTree();
    try {
      p.EvaluateTree();
      ADD_FAILURE() << "evaluated";
    } catch (const EVorDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode, 10065);
    }
  }
  // LIKE does not collate.
  TVorExprParser like(ds, IdentityFieldTypeMap(), 0, "Name LIKE 'A%'");
  like.BuildNodeTree();
  EXPECT_TRUE(like.EvaluateTree());
}

TEST(VorExprEvalTest, FieldValuesComeFromTheCallbackOrTheCurrentRecord) {
  TFakeDataSet ds(StandardFields());
  SetStandardRecord(ds);
  TVorExprParser p(ds, IdentityFieldTypeMap(), 0, "X = 3 AND I = 10");
  p.BuildNodeTree();
  EXPECT_TRUE(p.EvaluateTree());  // no callback: the dataset's current record

  std::vector<int> asked;
  // The callback receives zero-based field indexes and answers 3 for index 2 (X) and 11 for any
  // other field.
  p.SetFieldValueFunc([&](int index) {
    asked.push_back(index);
    return N(index == 2 ? 3 : 11);
  });
  EXPECT_FALSE(p.EvaluateTree());
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));  // field numbers 3 and 4, as indexes
}

TEST(VorExprEvalTest, EvaluateExprValuesFollowsTheVariantRules) {
  using P = TVorExprParser;
  // The same null rules as the filter grid: without SQL rules a null sorts below 5 and equals a
  // null.
  EXPECT_TRUE(P::EvaluateExprValues(coLT, Null(), N(5), false));
  EXPECT_FALSE(P::EvaluateExprValues(coLT, Null(), N(5), true));
  EXPECT_TRUE(P::EvaluateExprValues(coEQ, Null(), Null(), false));
  // Under SQL rules nothing compares with a null, on either side.
  EXPECT_FALSE(P::EvaluateExprValues(coEQ, Null(), Null(), true));
  EXPECT_FALSE(P::EvaluateExprValues(coNE, N(5), Null(), true));
  EXPECT_FALSE(P::EvaluateExprValues(coGE, Null(), N(5), true));
  EXPECT_TRUE(P::EvaluateExprValues(coISBLANK, TFilterValue(), TFilterValue(), false));
  EXPECT_TRUE(P::EvaluateExprValues(coEQ, N(2), F(2.0), false));
  EXPECT_TRUE(P::EvaluateExprValues(coGT, TFilterValue::FromCurrency(12500), F(1.2), false));
  EXPECT_TRUE(P::EvaluateExprValues(coLT, B(false), B(true), false));
  // With no collation, "b" is greater than "B"; " 12 " converts to the number 12; the date string
  // converts before it is compared.
  EXPECT_TRUE(P::EvaluateExprValues(coGT, S("b"), S("B"), false));
  EXPECT_TRUE(P::EvaluateExprValues(coEQ, S(" 12 "), N(12), false));
  EXPECT_TRUE(P::EvaluateExprValues(coLT, S("2024-01-01"), D(2024, 1, 2), false));
  // Integers beyond 2^53 stay apart.
  EXPECT_TRUE(P::EvaluateExprValues(coLT, N(9007199254740992), N(9007199254740993), false));

  // A string that is not a number, compared with an integer, raises a general Exception carrying
  // the conversion message, not an engine error.
  try {
    P::EvaluateExprValues(coEQ, S("abc"), N(1), false);
    ADD_FAILURE() << "compared";
  } catch (const EVorDatabaseError&) {
    ADD_FAILURE() << "engine error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer) abc:1");
  }
  EXPECT_THROW(P::EvaluateExprValues(coEQ, TFilterValue(), N(1), false), Exception);
  try {
    // The static call refuses arithmetic just as the tree does, with 10115 and the operator's
    // name.
    P::EvaluateExprValues(coADD, N(1), N(1), false);
    ADD_FAILURE() << "added";
  } catch (const EVorDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode, 10115);
    EXPECT_NE(e.Message().find("coADD"), std::string::npos);
  }
}

}  // namespace
