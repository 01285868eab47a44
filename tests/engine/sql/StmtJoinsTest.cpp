// JOIN entries: copying an entry, and Normalize, which turns every comparison so that its
// left operand is the table standing earlier in FROM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include "engine/sql/StmtJoins.h"
#include "engine/sql/StmtTables.h"

namespace {

using namespace stmt_test;

// Tests TJoinOnList::Normalize and the copy and clear of TJoinOnItem. Each join entry keeps its
// comparisons in parallel lists of left table and field, operator, and right table and field;
// AddComparison fills them and ComparisonAt reads one back as a TComparison, so a case is compared
// in one step. Normalize looks up each operand's table in the FROM list built by FromTables. When
// the right operand's table stands earlier, it swaps the operands and mirrors the operator, and
// the entry's datasets follow its first comparison. Operands whose table is unqualified, unknown
// or the same on both sides stay as they are.
struct TComparison {
  std::string LeftTable, LeftField;
  uint8_t Op;
  std::string RightTable, RightField;
  bool operator==(const TComparison&) const = default;
};

void AddComparison(TJoinOnItem& join, const TComparison& c) {
  join.LeftRefTest.Add(c.LeftTable);
  join.LeftRefField.Add(c.LeftField);
  join.RightRefTest.Add(c.RightTable);
  join.RightRefField.Add(c.RightField);
  join.RelOperators.push_back(c.Op);
}

TComparison ComparisonAt(const TJoinOnItem& join, int i) {
  // RelOperators is a std::vector indexed by size_t, unlike the name lists, hence the cast.
  return {join.LeftRefTest[i], join.LeftRefField[i], join.RelOperators[static_cast<size_t>(i)],
          join.RightRefTest[i], join.RightRefField[i]};
}

// FROM Dania d JOIN SkladDania s ON ... JOIN Produkty ON ...
TTableList FromTables() {
  // Order matters: d, then s, then Produkty. The third table has no alias and is found by its
  // name.
  TTableList tables;
  tables.AddTable("Dania", "d");
  tables.AddTable("SkladDania", "s");
  tables.AddTable("Produkty", "");
  return tables;
}

TEST(StmtJoins, NormalizePutsTheEarlierTableLeft) {
  struct Case {
    const char* Name;
    TComparison Before;
    TComparison After;
  };
  // Swapping a comparison mirrors its operator: > becomes <, >= becomes <=, and = and <> stay.
  const std::vector<Case> cases = {
      {"in order", {"d", "id", roEqual, "s", "dish"}, {"d", "id", roEqual, "s", "dish"}},
      {"right first, =", {"s", "dish", roEqual, "d", "id"}, {"d", "id", roEqual, "s", "dish"}},
      {"right first, >", {"s", "x", roGreater, "d", "y"}, {"d", "y", roLess, "s", "x"}},
      {"right first, >=", {"s", "x", roGreaterEqual, "d", "y"}, {"d", "y", roLessEqual, "s", "x"}},
      {"right first, <", {"s", "x", roLess, "d", "y"}, {"d", "y", roGreater, "s", "x"}},
      {"right first, <=", {"s", "x", roLessEqual, "d", "y"}, {"d", "y", roGreaterEqual, "s", "x"}},
      {"right first, <>", {"s", "x", roNotEqual, "d", "y"}, {"d", "y", roNotEqual, "s", "x"}},
      {"by table name, any case",
       {"PRODUKTY", "id", roEqual, "dania", "p"},
       {"dania", "p", roEqual, "PRODUKTY", "id"}},
      {"bracketed",
       {"[Produkty]", "id", roEqual, "[s]", "p"},
       {"[s]", "p", roEqual, "[Produkty]", "id"}},
      {"unqualified operand", {"", "id", roGreater, "d", "x"}, {"", "id", roGreater, "d", "x"}},
      {"unknown table", {"zz", "id", roGreater, "d", "x"}, {"zz", "id", roGreater, "d", "x"}},
      {"same table", {"s", "a", roGreater, "s", "b"}, {"s", "a", roGreater, "s", "b"}},
  };
  const TTableList tables = FromTables();
  for (const Case& k : cases) {
    TJoinOnList joins;
    TJoinOnItem& join = *joins.Add();
    AddComparison(join, k.Before);
    join.LeftDataSet = FakeDataSet(1);
    join.RightDataSet = FakeDataSet(2);
    joins.Normalize(tables);
    EXPECT_EQ(ComparisonAt(join, 0), k.After) << k.Name;
    // A case counts as swapped when its left table changed, and then the entry's datasets must
    // have traded places too.
    const bool swapped = !(k.Before == k.After) && k.Before.LeftTable != k.After.LeftTable;
    EXPECT_EQ(join.LeftDataSet, FakeDataSet(swapped ? 2 : 1)) << k.Name;
    EXPECT_EQ(join.RightDataSet, FakeDataSet(swapped ? 1 : 2)) << k.Name;
  }
}

TEST(StmtJoins, NormalizeKeepsAnEntrysDatasetsWithItsFirstComparison) {
  struct Case {
    const char* Name;
    std::vector<TComparison> Before;
    bool DataSetsSwapped;
  };
  // The datasets follow the first comparison only. Swapping just the second comparison leaves them
  // in place, while every comparison is still turned so that d is on the left.
  const std::vector<Case> cases = {
      {"both reversed", {{"s", "a", roEqual, "d", "a"}, {"s", "b", roGreater, "d", "b"}}, true},
      {"first reversed", {{"s", "a", roEqual, "d", "a"}, {"d", "b", roLess, "s", "b"}}, true},
      {"second reversed", {{"d", "a", roEqual, "s", "a"}, {"s", "b", roLess, "d", "b"}}, false},
  };
  const TTableList tables = FromTables();
  for (const Case& k : cases) {
    TJoinOnList joins;
    TJoinOnItem& join = *joins.Add();
    for (const TComparison& c : k.Before) AddComparison(join, c);
    // An AND joins the two comparisons, and Normalize must leave the connectives untouched.
    join.AndOr.push_back(jcAnd);
    join.LeftDataSet = FakeDataSet(1);
    join.RightDataSet = FakeDataSet(2);
    joins.Normalize(tables);
    for (int i = 0; i < join.ComparisonCount(); ++i) {
      EXPECT_EQ(join.LeftRefTest[i], "d") << k.Name << " " << i;
      EXPECT_EQ(join.RightRefTest[i], "s") << k.Name << " " << i;
    }
    EXPECT_EQ(join.LeftDataSet, FakeDataSet(k.DataSetsSwapped ? 2 : 1)) << k.Name;
    EXPECT_EQ(join.AndOr, std::vector<uint8_t>{jcAnd});
  }
}

TEST(StmtJoins, NormalizeWalksEveryEntryAndToleratesRaggedLists) {
  const TTableList tables = FromTables();
  TJoinOnList joins;
  TJoinOnItem& first = *joins.Add();
  AddComparison(first, {"s", "dish", roEqual, "d", "id"});
  TJoinOnItem& second = *joins.Add();
  // Produkty stands after s, so this comparison turns and <= becomes >=.
  AddComparison(second, {"Produkty", "id", roLessEqual, "s", "product"});
  // A ragged entry: more names than operators. Only complete comparisons count.
  TJoinOnItem& ragged = *joins.Add();
  ragged.LeftRefTest.Add("s");
  ragged.LeftRefField.Add("x");
  ragged.RightRefTest.Add("d");
  ragged.RightRefField.Add("y");
  // ComparisonCount counts only comparisons with an operator. Four names without one give zero,
  // and Normalize leaves them alone.
  EXPECT_EQ(ragged.ComparisonCount(), 0);
  joins.Normalize(tables);
  EXPECT_EQ(ComparisonAt(first, 0), (TComparison{"d", "id", roEqual, "s", "dish"}));
  EXPECT_EQ(ComparisonAt(second, 0),
            (TComparison{"s", "product", roGreaterEqual, "Produkty", "id"}));
  EXPECT_EQ(ragged.LeftRefTest[0], "s");
  joins.Normalize(TTableList());  // no tables: nothing is found, nothing moves
  EXPECT_EQ(ComparisonAt(first, 0).LeftTable, "d");
}

TEST(StmtJoins, AssignCopiesTheConditionOnly) {
  TJoinOnList joins;
  TJoinOnItem& source = *joins.Add();
  source.JoinAction = jkLeftOuter;
  source.JoinExpression = "d.id=s.dish";
  AddComparison(source, {"d", "id", roEqual, "s", "dish"});
  AddComparison(source, {"d", "x", roGreater, "s", "y"});
  source.AndOr.push_back(jcOr);
  source.LeftDataSet = FakeDataSet(1);
  source.Resolver = FakeResolver();

  TJoinOnItem& target = *joins.Add();
  AddComparison(target, {"old", "old", roNotEqual, "old", "old"});
  target.AndOr.push_back(jcAnd);
  // Assign replaces the target's action, expression, comparisons and connectives with the
  // source's. It leaves the datasets and resolver empty and keeps the target's own owner.
  target.Assign(source);
  EXPECT_EQ(target.JoinAction, jkLeftOuter);
  EXPECT_EQ(target.JoinExpression, "d.id=s.dish");
  ASSERT_EQ(target.ComparisonCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ComparisonAt(target, i), ComparisonAt(source, i));
  EXPECT_EQ(target.AndOr, source.AndOr);
  EXPECT_EQ(target.LeftDataSet, nullptr);
  EXPECT_EQ(target.Resolver, nullptr);
  EXPECT_EQ(target.Owner, &joins);

  // Assigning an entry to itself keeps its comparisons.
  target.Assign(target);
  EXPECT_EQ(target.ComparisonCount(), 2);

  // ClearCondition resets the action to inner and empties the expression and every comparison
  // list.
  source.ClearCondition();
  EXPECT_EQ(source.JoinAction, jkInner);
  EXPECT_TRUE(source.JoinExpression.empty());
  EXPECT_EQ(source.LeftRefTest.Count() + source.LeftRefField.Count() + source.RightRefTest.Count() +
                source.RightRefField.Count(),
            0);
  EXPECT_TRUE(source.RelOperators.empty() && source.AndOr.empty());
}

TEST(StmtJoins, MirroredOperators) {
  // expected[op] is the mirror of each operator code from 0 to 5, and mirroring twice must give
  // back the operator.
  const uint8_t expected[] = {roEqual, roLess, roLessEqual, roGreater, roGreaterEqual, roNotEqual};
  for (uint8_t op = 0; op < 6; ++op) {
    EXPECT_EQ(MirrorRelOperator(op), expected[op]);
    EXPECT_EQ(MirrorRelOperator(MirrorRelOperator(op)), op);
  }
}

}  // namespace
