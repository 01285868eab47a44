// The statement model's lists and items: ownership of items, resolvers and subqueries, the
// aggregate operations used by grouping, and the small helpers the parser fills items with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include "engine/sql/SqlStatement.h"

namespace {

using namespace stmt_test;

// Tests the statement model. Lists own their items and set each item's Owner, and resolvers are
// freed by the item or list holding them unless AutoFree is off. Subqueries are statements of the
// outer statement's class, owned by the level or column holding them. Aggregate lists carry sparse
// running values, and helpers derive casts, captions, table names, aliases, ORDER BY indexes and
// where-optimisation entries from parser tokens. Out-of-range access on column lists, sparse lists
// and subquery extraction throws EMiraError, while TCreateFields::Items returns null.
// ClearStatement is checked to bring a statement back to a new statement's values while keeping
// its parent.
TEST(StmtLists, AddItemsDeleteAndClear) {
  TColumnList columns;
  EXPECT_EQ(columns.Count(), 0);
  for (const char* text : {"a", "b", "c"}) {
    TColumnItem* c = columns.Add();
    EXPECT_EQ(c->Owner, &columns);
    EXPECT_TRUE(c->ColumnExpr.empty());
    c->ColumnExpr = text;
  }
  ASSERT_EQ(columns.Count(), 3);
  EXPECT_EQ(columns.Items(2)->ColumnExpr, "c");
  // Items refuses a negative index, one past the end and the smallest int, and Delete refuses an
  // index equal to Count.
  for (int bad : {-1, 3, std::numeric_limits<int>::min()})
    EXPECT_THROW(columns.Items(bad), EMiraError) << bad;
  EXPECT_THROW(columns.Delete(3), EMiraError);

  // Delete closes the gap, so later items move down one place.
  columns.Delete(1);
  ASSERT_EQ(columns.Count(), 2);
  EXPECT_EQ(columns.Items(0)->ColumnExpr, "a");
  EXPECT_EQ(columns.Items(1)->ColumnExpr, "c");
  columns.Clear();
  EXPECT_EQ(columns.Count(), 0);
  EXPECT_THROW(columns.Items(0), EMiraError);
}

TEST(StmtLists, ResolversAreFreedWithTheirOwners) {
  // FreedResolvers counts each resolver released through the fake, so it is reset before the
  // counted scope.
  FreedResolvers = 0;
  {
    TColumnList columns;
    columns.Add()->Resolver = FakeResolver();
    columns.Add()->Resolver = FakeResolver();
    TColumnItem* shared = columns.Add();
    shared->Resolver = FakeResolver();
    shared->AutoFree = false;  // someone else frees this one
    // Deleting an item frees its resolver at once.
    columns.Delete(0);
    EXPECT_EQ(FreedResolvers, 1);
    // Clear frees the second resolver but not the third, whose AutoFree is off.
    columns.Clear();
    EXPECT_EQ(FreedResolvers, 2);

    TColumnItem* c = columns.Add();
    c->Resolver = FakeResolver();
    // FreeResolver releases the resolver and clears the pointer.
    c->FreeResolver();
    EXPECT_EQ(FreedResolvers, 3);
    EXPECT_EQ(c->Resolver, nullptr);

    TUpdateList updates;
    updates.Add()->Resolver = FakeResolver();
    TJoinOnList joins;
    joins.Add()->Resolver = FakeResolver();
    TInsertList inserts;
    TInsertItem* insert = inserts.Add();
    insert->ResolverList.push_back(FakeResolver());
    insert->ResolverList.emplace_back();  // a NULL value
    insert->ResolverList.push_back(FakeResolver());
    TUserDefinedRange range;
    range.StartResolvers.push_back(FakeResolver());
    range.EndResolvers.push_back(FakeResolver());
    // ClearResolvers frees both range resolvers and empties the lists.
    range.ClearResolvers();
    EXPECT_EQ(FreedResolvers, 5);
    EXPECT_TRUE(range.StartResolvers.empty());
  }
  // Leaving the scope frees the update, join and two insert resolvers, four in all. The NULL slot
  // and the already cleared range add none.
  EXPECT_EQ(FreedResolvers, 9);
}

TEST(StmtLists, AMovedListBelongsToItsNewOwner) {
  // The parser gathers a column's aggregates aside and then hands them to the column.
  TAggregateList pending;
  pending.Add()->AggregateStr = "\\f\"x\"";
  pending.Add()->AggregateStr = "0";
  TColumnList columns;
  TColumnItem* column = columns.Add();
  column->AggregateList.Add();  // replaced, not appended to
  column->AggregateList = std::move(pending);
  ASSERT_EQ(column->AggregateList.Count(), 2);
  EXPECT_EQ(column->AggregateList.Items(1)->AggregateStr, "0");
  // Each moved item is re-owned by the receiving list and no longer points at pending.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(column->AggregateList.Items(i)->Owner, &column->AggregateList);
  // The moved-from list is left empty.
  EXPECT_EQ(pending.Count(), 0);
}

TEST(StmtAggregates, AssignCopiesDescriptionsWithFreshRunningValues) {
  TAggregateList source;
  TAggregateItem* sum = source.Add();
  sum->AggregateStr = "\\f\"b\"";
  sum->ColIndex = 4;
  sum->Aggregate = akSum;
  // A running value is set so the copy can be shown to start empty.
  sum->SparseList->SetValue(1, 10);
  TAggregateItem* count = source.Add();
  count->AggregateStr = "0";
  count->ColIndex = 5;
  count->Aggregate = akCount;
  count->IsDistinctAg = true;

  TAggregateList copy;
  copy.Add()->AggregateStr = "old";
  // Assign drops the target's earlier item and copies each description, but gives every copy its
  // own new, empty sparse list.
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TAggregateItem& from = *source.Items(i);
    const TAggregateItem& to = *copy.Items(i);
    EXPECT_EQ(to.Owner, &copy);
    EXPECT_EQ(to.AggregateStr, from.AggregateStr);
    EXPECT_EQ(to.ColIndex, from.ColIndex);
    EXPECT_EQ(to.Aggregate, from.Aggregate);
    EXPECT_EQ(to.IsDistinctAg, from.IsDistinctAg);
    ASSERT_NE(to.SparseList, nullptr);
    EXPECT_NE(to.SparseList.get(), from.SparseList.get());
    EXPECT_EQ(to.SparseList->Count(), 0);
  }
  // Writing to the copy's accumulator leaves the source's value at 10, so the two lists are not
  // shared.
  copy.Items(0)->SparseList->SetValue(1, 99);
  EXPECT_EQ(source.Items(0)->SparseList->Value(1), 10);

  // Self-assignment keeps both items, and assigning an empty list empties the target.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 2);
  copy.Assign(TAggregateList());
  EXPECT_EQ(copy.Count(), 0);
}

TEST(StmtAggregates, ForEachVisitsEveryAggregateInColumnOrder) {
  TColumnList columns;
  std::vector<std::string> expected;
  for (int c = 0; c < 4; ++c) {
    TColumnItem* column = columns.Add();
    // c % 3 gives columns 0 to 3 zero, one, two and zero aggregates, so empty columns at both ends
    // are covered.
    for (int a = 0; a < c % 3; ++a) {
      const std::string name = std::to_string(c) + "." + std::to_string(a);
      column->AggregateList.Add()->AggregateStr = name;
      expected.push_back(name);
    }
  }
  std::vector<std::string> seen;
  // ForEachAggregate walks the columns in order, and each column's aggregates in order.
  columns.ForEachAggregate([&](TAggregateItem& a) { seen.push_back(a.AggregateStr); });
  EXPECT_EQ(seen, expected);
}

// One row's accumulator: value, second value and count, compared as a whole.
struct TAcc {
  double Value, Second;
  int32_t Count;
  bool operator==(const TAcc&) const = default;
};

TEST(StmtAggregates, ReorderFollowsTheSortOrderAgainstAnOracle) {
  // A fixed seed keeps the random data, and so any failure, repeatable.
  std::mt19937 rng(7);
  const int rows = 300;
  TColumnList columns;
  // oracle[aggregate][row]
  std::vector<std::map<int, TAcc>> oracle;
  // Three columns with one, two and three aggregates give six sparse lists, each mirrored by an
  // oracle map in ForEachAggregate order.
  for (int c = 0; c < 3; ++c) {
    TColumnItem* column = columns.Add();
    for (int a = 0; a < c + 1; ++a) {
      TAggSparseList& list = *column->AggregateList.Add()->SparseList;
      std::map<int, TAcc> values;
      for (int r = 1; r <= rows; ++r) {
        // About a quarter of the rows get no accumulator, to check that gaps move with the order
        // too.
        if (rng() % 4 == 0) continue;  // rows without an accumulator
        const TAcc v{static_cast<double>(rng() % 1000), static_cast<double>(rng() % 7),
                     static_cast<int32_t>(rng() % 50)};
        list.SetValue(r, v.Value);
        list.SetSecondValue(r, v.Second);
        list.SetCount(r, v.Count);
        values[r] = v;
      }
      oracle.push_back(values);
    }
  }
  // order[p - 1] is the old row that should end up at new position p. Rows are numbered from 1.
  std::vector<int> order(rows);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), rng);

  // ReorderAggregates rebuilds every aggregate's sparse list so that position p holds what row
  // order[p - 1] held before.
  columns.ReorderAggregates(rows, [&](int p) { return order[static_cast<size_t>(p - 1)]; });

  size_t k = 0;
  columns.ForEachAggregate([&](TAggregateItem& item) {
    const TAggSparseList& list = *item.SparseList;
    for (int p = 1; p <= rows; ++p) {
      const auto it = oracle[k].find(order[static_cast<size_t>(p - 1)]);
      // A position has an accumulator exactly when its source row had one.
      ASSERT_EQ(list.HasAccumulator(p), it != oracle[k].end()) << p;
      if (it == oracle[k].end()) continue;
      EXPECT_EQ((TAcc{list.Value(p), list.SecondValue(p), list.Count(p)}), it->second);
    }
    ++k;
  });
  // All six lists were visited.
  EXPECT_EQ(k, oracle.size());
}

TEST(StmtAggregates, AFailedReorderLeavesTheRunningValuesAlone) {
  TColumnList columns;
  TAggSparseList* before = columns.Add()->AggregateList.Add()->SparseList.get();
  before->SetValue(1, 5);
  before->SetValue(2, 6);
  // The mapping returns -1 for position 2, which ReorderAggregates refuses with EMiraError.
  EXPECT_THROW(columns.ReorderAggregates(2, [](int p) { return p == 2 ? -1 : 2; }), EMiraError);
  const TAggSparseList* after = columns.Items(0)->AggregateList.Items(0)->SparseList.get();
  // The same sparse list object stays in place with its values, so a failed reorder changes
  // nothing.
  EXPECT_EQ(after, before);
  EXPECT_EQ(after->Value(1), 5);
  EXPECT_EQ(after->Value(2), 6);
}

TEST(StmtAggregates, SparseListAgainstAnOracle) {
  TAggSparseList list(1000);
  std::map<int, TAcc> oracle;
  std::mt19937 rng(11);
  for (int step = 0; step < 5000; ++step) {
    // Only rows 0 to 63 are used, so the operations often hit the same row.
    const int row = static_cast<int>(rng() % 64);
    switch (rng() % 5) {
      case 0:
        list.SetValue(row, step);
        oracle[row].Value = step;
        break;
      case 1:
        list.SetSecondValue(row, -step);
        oracle[row].Second = -step;
        break;
      case 2:
        list.SetCount(row, step);
        oracle[row].Count = step;
        break;
      case 3: {
        // Delete removes a row and shifts every later row down by one, and the oracle does the
        // same.
        list.Delete(row);
        std::map<int, TAcc> shifted;
        for (const auto& [r, v] : oracle)
          if (r != row) shifted[r > row ? r - 1 : r] = v;
        oracle.swap(shifted);
        break;
      }
      default: {
        const auto it = oracle.find(row);
        // A row with no accumulator reads as zero in all three parts.
        const TAcc expected = it == oracle.end() ? TAcc{0, 0, 0} : it->second;
        ASSERT_EQ(list.HasAccumulator(row), it != oracle.end());
        ASSERT_EQ((TAcc{list.Value(row), list.SecondValue(row), list.Count(row)}), expected);
      }
    }
    // Count is one past the highest row holding an accumulator, and zero when none does.
    ASSERT_EQ(list.Count(), oracle.empty() ? 0 : oracle.rbegin()->first + 1);
  }
  // Negative rows are refused for reads and writes, and setting a value at the largest int row is
  // refused too.
  for (int bad : {-1, std::numeric_limits<int>::min()}) {
    EXPECT_THROW(list.Value(bad), EMiraError);
    EXPECT_THROW(list.SetCount(bad, 1), EMiraError);
  }
  EXPECT_THROW(list.SetValue(std::numeric_limits<int>::max(), 1), EMiraError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StmtColumns, NewColumnAndCasts) {
  TColumnList columns;
  TColumnItem* c = columns.Add();
  EXPECT_TRUE(c->AutoFree);
  EXPECT_FALSE(c->IsAsExplicit);
  EXPECT_FALSE(c->IsTemporaryCol);
  // A new column has no cast and a cast length of 1.
  EXPECT_EQ(c->CastType, 0);
  EXPECT_EQ(c->CastLen, 1);
  EXPECT_EQ(c->AggregateList.Count(), 0);
  EXPECT_EQ(c->SubqueryList.Count(), 0);

  struct Case {
    int16_t Type;
    int64_t Size;
    int16_t Len;
  };
  // A CHAR size of 0 or below gives length 1, another cast type keeps length 1, and 32767 is the
  // largest length accepted.
  for (const Case& k : {Case{tcChar, 0, 1}, Case{tcChar, 40, 40}, Case{tcChar, -5, 1},
                        Case{tcInteger, 0, 1}, Case{tcChar, 32767, 32767}}) {
    c->SetCast(k.Type, k.Size);
    EXPECT_EQ(c->CastType, k.Type);
    EXPECT_EQ(c->CastLen, k.Len) << k.Size;
  }
  // Sizes above 32767 throw, including one that would overflow a 32-bit int.
  EXPECT_THROW(c->SetCast(tcChar, 32768), EMiraError);
  EXPECT_THROW(c->SetCast(tcChar, int64_t{1} << 40), EMiraError);
  EXPECT_EQ(c->CastLen, 32767);  // unchanged by the refused casts
}

TEST(StmtColumns, DefaultCaptions) {
  struct Case {
    std::string Expr;
    int Kind;  // -1: no aggregate
    std::string Argument;
    std::string Caption;
  };
  // Captions drop the \f marker and the quotes around field names. An expression mentioning an
  // aggregate takes its caption from the aggregate as name OF argument, dropping the rest of the
  // expression, and COUNT gives COUNT(*) whatever its argument.
  const std::vector<Case> cases = {
      {"\\f\"a\" - 1", -1, "", "a - 1"},
      {"\\f\"t.a\" + \\f\"u.b\"", -1, "", "t.a + u.b"},
      {"{Aggregate 0}", akSum, "\\f\"x\"", "SUM OF x"},
      {"{Aggregate 0}", akAvg, "\\f\"t.x\" * 2", "AVG OF t.x * 2"},
      {"{Aggregate 0}", akStdev, "\\f\"x\"", "STDEV OF x"},
      {"{Aggregate 0}", akMin, "\\f\"x\"", "MIN OF x"},
      {"{Aggregate 0} + 1", akMax, "\\f\"x\"", "MAX OF x"},
      {"{Aggregate 0}", akCount, "0", "COUNT(*)"},
      {"{Aggregate 0}", akCount, "\\f\"x\"", "COUNT(*)"},
  };
  for (const Case& k : cases) {
    TAggregateList aggregates;
    if (k.Kind >= 0) {
      TAggregateItem* a = aggregates.Add();
      a->Aggregate = static_cast<uint8_t>(k.Kind);
      a->AggregateStr = k.Argument;
    }
    EXPECT_EQ(DefaultColumnCaption(k.Expr, aggregates), k.Caption) << k.Expr;
  }
}

TEST(StmtDefinitions, CreateFields) {
  TCreateFields fields;
  // TCreateFields::Items returns null for any index out of range, even on an empty list, instead
  // of throwing.
  EXPECT_EQ(fields.Items(0), nullptr);
  // Add takes the name, type, precision, scale, size, blob type and drop mark in that order, as
  // the Cena and Opis entries show.
  TCreateField* f = fields.Add("Opis", tcChar, 0, 0, 255, 0, false);
  fields.Add("Cena", tcFloat, 10, 2, 0, 0, false);
  fields.Add("Zdjecie", tcBlob, 0, 0, 0, 5, false);
  fields.Add("Opis", tcChar, 0, 0, 0, 0, true);
  EXPECT_EQ(f->Owner, &fields);
  ASSERT_EQ(fields.Count(), 4);
  for (int bad : {-1, 4, std::numeric_limits<int>::max()}) EXPECT_EQ(fields.Items(bad), nullptr);
  const TCreateField* cena = fields.Items(1);
  EXPECT_EQ(cena->FieldName, "Cena");
  EXPECT_EQ(cena->FieldType, tcFloat);
  EXPECT_EQ(cena->Precision, 10);
  EXPECT_EQ(cena->Scale, 2);
  EXPECT_EQ(fields.Items(0)->Size, 255);
  EXPECT_EQ(fields.Items(2)->BlobType, 5);
  EXPECT_TRUE(fields.Items(3)->MustDrop);

  // IndexOf ignores case and brackets, returns the first match, and returns -1 when there is none.
  EXPECT_EQ(fields.IndexOf("CENA"), 1);
  EXPECT_EQ(fields.IndexOf("[opis]"), 0);
  EXPECT_EQ(fields.IndexOf("Ilosc"), -1);
  // IndexOfAction looks only at fields with the given drop mark. So the dropped Opis is found at
  // 3, and Cena, which is not dropped, is not found.
  EXPECT_EQ(fields.IndexOfAction("opis", true), 3);
  EXPECT_EQ(fields.IndexOfAction("cena", true), -1);
  // Blob types 1 to 5 are valid. The values 0 and 6, negatives and values past 32 bits are not.
  for (int64_t n : {1, 2, 3, 4, 5}) EXPECT_TRUE(IsValidBlobType(n));
  for (int64_t n : {int64_t{0}, int64_t{6}, int64_t{-1}, int64_t{1} << 33})
    EXPECT_FALSE(IsValidBlobType(n));

  TCreateTableList tables;
  TCreateTableItem* table = tables.Add();
  table->Fields.Add("a", tcInteger, 0, 0, 0, 0, false);
  EXPECT_EQ(table->Fields.Items(0)->Owner, &table->Fields);
  EXPECT_EQ(table->PrimaryKey.Count(), 0);
}

TEST(StmtTables, TablesByIdentifierOrPath) {
  struct Case {
    std::string Token, Alias;
    std::string Name, ExpectedAlias;
    bool Path;
  };
  // A quoted token is a path: its quotes are removed and doubled quotes become one. Without an
  // explicit alias, the alias is the file name without its folder and last extension. A bare or
  // bracketed identifier is kept as it is and serves as its own alias.
  const std::vector<Case> cases = {
      {"Dania", "", "Dania", "Dania", false},
      {"Dania", "d", "Dania", "d", false},
      {"[Sklad Dania]", "", "[Sklad Dania]", "[Sklad Dania]", false},
      {"'C:\\data\\Produkty.db'", "", "C:\\data\\Produkty.db", "Produkty", true},
      {"\"/tmp/x/it's.vor\"", "", "/tmp/x/it's.vor", "it's", true},
      {"'C:\\a\\b.c\\Temp'", "t", "C:\\a\\b.c\\Temp", "t", true},
      {"'it''s.db'", "", "it's.db", "it's", true},
  };
  for (const Case& k : cases) {
    TTableList tables;
    const TTableItem* t = tables.AddTable(k.Token, k.Alias);
    EXPECT_EQ(t->Owner, &tables);
    EXPECT_EQ(t->TableName, k.Name) << k.Token;
    EXPECT_EQ(t->Alias, k.ExpectedAlias) << k.Token;
    EXPECT_EQ(t->IsFullPath, k.Path) << k.Token;
    EXPECT_EQ(t->DataSet, nullptr);
  }
}

TEST(StmtTables, TableLookUpPrefersAliases) {
  TTableList tables;
  tables.AddTable("Dania", "");
  tables.AddTable("Produkty", "Dania");  // an alias shadowing another table's name
  tables.AddTable("Temp", "t");
  tables.AddTable("Temp", "t2");
  // A table without an alias is found by its name, which serves as its alias. Lookup ignores case
  // and brackets.
  EXPECT_EQ(tables.IndexOfTable("dania"), 0);  // its alias is its name
  EXPECT_EQ(tables.IndexOfTable("PRODUKTY"), 1);
  EXPECT_EQ(tables.IndexOfTable("[T]"), 2);
  // When no alias matches, the first table with that name is found.
  EXPECT_EQ(tables.IndexOfTable("temp"), 2);
  EXPECT_EQ(tables.IndexOfTable("t2"), 3);
  EXPECT_EQ(tables.IndexOfTable(""), -1);
  EXPECT_EQ(tables.IndexOfTable("SkladDania"), -1);

  TTableList shadowed;
  shadowed.AddTable("a", "b");
  shadowed.AddTable("b", "c");
  EXPECT_EQ(shadowed.IndexOfTable("b"), 0);  // the alias b wins over the table named b
}

TEST(StmtTables, OrderAndGroupEntries) {
  struct Case {
    std::string Text;
    bool Desc;
    int32_t Col;
    std::string Alias;
  };
  // Text of digits only is a 1-based column number stored 0-based, so 0 gives -1. A number too
  // large for int32 is clamped, giving the largest int32 minus one. Any other text, including a
  // sign or trailing letters, gets index -1 and becomes the alias.
  const std::vector<Case> cases = {
      {"1", false, 0, ""},
      {"3", true, 2, ""},
      {"0", false, -1, ""},
      {"007", false, 6, ""},
      {"2147483648", false, std::numeric_limits<int32_t>::max() - 1, ""},
      {"99999999999999999999999", false, std::numeric_limits<int32_t>::max() - 1, ""},
      {"\\f\"Opis\"", true, -1, "\\f\"Opis\""},
      {"12a", false, -1, "12a"},
      {"-1", false, -1, "-1"},
  };
  TOrderByList list;
  for (const Case& k : cases) {
    const TOrderByItem* item = list.AddItem(k.Text, k.Desc);
    EXPECT_EQ(item->ColIndex, k.Col) << k.Text;
    EXPECT_EQ(item->Alias, k.Alias) << k.Text;
    EXPECT_EQ(item->Desc, k.Desc) << k.Text;
  }
  EXPECT_EQ(list.Count(), static_cast<int>(cases.size()));
}

TEST(StmtTables, ReferencedDatasets) {
  TReferencedDatasetList list;
  EXPECT_EQ(list.IndexOf(FakeDataSet(1)), -1);
  list.Add()->DataSet = FakeDataSet(1);
  TReferencedDataSetItem* second = list.Add();
  second->DataSet = FakeDataSet(2);
  // A new entry starts with a reference count of 1.
  EXPECT_EQ(second->RefCount, 1);
  EXPECT_EQ(list.IndexOf(FakeDataSet(2)), 1);
  EXPECT_EQ(list.IndexOf(FakeDataSet(3)), -1);
  // IndexOf compares dataset pointers and finds no entry for null.
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(StmtChanges, InsertTargetsAndWhereEntries) {
  TInsertList inserts;
  TInsertItem* byName = inserts.Add();
  byName->SetTable("Temp");
  EXPECT_EQ(byName->TableName, "Temp");
  EXPECT_FALSE(byName->IsFullPath);
  TInsertItem* byPath = inserts.Add();
  // SetTable treats a quoted token as a full path and strips its quotes.
  byPath->SetTable("'c:\\ox\\Temp.db'");
  EXPECT_EQ(byPath->TableName, "c:\\ox\\Temp.db");
  EXPECT_TRUE(byPath->IsFullPath);

  TWhereOptimizeList where;
  // AddEntry strips the quotes from both range ends and undoes doubled quotes. It keeps the field
  // names as given and starts with CanOptimize false and no dataset.
  const TWhereOptimizeItem* e = where.AddEntry("\\f\"Opis\"", "'Ab''c'", "\"x'y\"", roGreaterEqual);
  EXPECT_EQ(e->FieldNames, "\\f\"Opis\"");
  EXPECT_EQ(e->RangeStart, "Ab'c");
  EXPECT_EQ(e->RangeEnd, "x'y");
  EXPECT_EQ(e->RelOperator, roGreaterEqual);
  EXPECT_FALSE(e->CanOptimize);
  EXPECT_EQ(e->DataSet, nullptr);
  e = where.AddEntry("\\f\"n\"", "1", "5", roEqual);
  EXPECT_EQ(e->RangeStart, "1");
  EXPECT_EQ(e->RangeEnd, "5");
}

TEST(SqlStatement, NewStatementDefaults) {
  TSqlStatement s;
  // A new statement is a SELECT with HavingCol -1, every flag false and every list empty.
  EXPECT_EQ(s.Statement, skSelect);
  EXPECT_EQ(s.HavingCol, -1);
  EXPECT_EQ(s.ParentAnalizer, nullptr);
  EXPECT_EQ(s.UnionAnalizer, nullptr);
  EXPECT_FALSE(s.IsDistinct || s.DoSelectAll || s.IndexUnique || s.IndexDescending ||
               s.PivotInSubquery || s.SubqueryInFrom);
  EXPECT_EQ(s.ColumnList.Count() + s.TableList.Count() + s.JoinList.Count() +
                s.SubqueryList.Count() + s.InsertList.Count() + s.CreateTableList.Count(),
            0);
}

TEST(SqlStatement, SubqueriesAreStatementsOfTheSameClassAndOwnedByTheirLevel) {
  // Live counts the TCountingStatement objects alive, so it shows which statements a list or
  // column frees.
  TCountingStatement::Live = 0;
  {
    TCountingStatement main;
    // AddSubquery creates the subquery as the outer statement's own class and sets its parent.
    TSqlStatement* sub = main.AddSubquery();
    ASSERT_NE(dynamic_cast<TCountingStatement*>(sub), nullptr);
    EXPECT_EQ(sub->ParentAnalizer, &main);
    EXPECT_EQ(main.SubqueryList.IndexOf(sub), 0);
    TSqlStatement* inner = sub->AddSubquery();
    EXPECT_EQ(inner->ParentAnalizer, sub);
    // Outermost follows parent links up to the statement that has none.
    EXPECT_EQ(inner->Outermost(), &main);
    EXPECT_EQ(main.Outermost(), &main);

    TSqlStatement* with = main.NewUnionAnalizer();
    EXPECT_EQ(with->ParentAnalizer, nullptr);
    EXPECT_EQ(main.UnionAnalizer.get(), with);
    // main, sub, inner and the WITH part make four.
    EXPECT_EQ(TCountingStatement::Live, 4);
    main.NewUnionAnalizer();  // a second WITH part replaces the first
    // The old WITH part is freed as the new one is made, so the count stays at 4.
    EXPECT_EQ(TCountingStatement::Live, 4);

    // A subquery used as a column value moves from its level into the column.
    TColumnItem* column = main.ColumnList.Add();
    // Extract hands the subquery over without freeing it, so clearing the level afterwards frees
    // nothing.
    column->SubqueryList.Add(main.SubqueryList.Extract(0));
    main.SubqueryList.Clear();
    EXPECT_EQ(column->SubqueryList.Items(0), sub);
    EXPECT_EQ(TCountingStatement::Live, 4);
    // Extract throws once the index is out of range.
    EXPECT_THROW(main.SubqueryList.Extract(0), EMiraError);
    // Adding null returns null and leaves the count unchanged.
    EXPECT_EQ(column->SubqueryList.Add(nullptr), nullptr);
    EXPECT_EQ(column->SubqueryList.Count(), 1);

    main.ColumnList.Delete(0);  // frees the subquery and its own subquery
    // Deleting the column frees sub and inner, leaving main and the WITH part.
    EXPECT_EQ(TCountingStatement::Live, 2);
    main.AddSubquery()->AddSubquery();
    EXPECT_EQ(TCountingStatement::Live, 4);
  }
  // Leaving the scope frees main and everything it owns.
  EXPECT_EQ(TCountingStatement::Live, 0);
}

TEST(SqlStatement, ClearStatementGivesBackANewStatement) {
  TCountingStatement::Live = 0;
  FreedResolvers = 0;
  TCountingStatement parent;
  TSqlStatement& s = *parent.AddSubquery();
  s.Statement = skInsert;
  s.IsDistinct = s.DoSelectAll = s.IndexUnique = s.IndexDescending = true;
  s.PivotInSubquery = s.SubqueryInFrom = true;
  s.ColumnList.Add()->Resolver = FakeResolver();
  s.TransformColumnList.Add();
  s.TableList.AddTable("Dania", "");
  s.JoinList.Add()->Resolver = FakeResolver();
  s.LJoinCandidateList.Add("a");
  s.RJoinCandidateList.Add("b");
  s.WhereStr = "x";
  s.WhereOptimizeList.AddEntry("a", "1", "1", roEqual);
  s.OrderByList.AddItem("1");
  s.GroupByList.AddItem("1");
  s.HavingCol = 0;
  s.AddSubquery()->ColumnList.Add()->Resolver = FakeResolver();
  s.SubqueryKindList.push_back(sqkAll);
  s.TableAllFields.Add("t");
  s.UpdateColumnList.Add()->Resolver = FakeResolver();
  s.InsertList.Add();
  s.CreateTableList.Add();
  s.AlterTableList.Add();
  s.IndexColumnList.Add("a");
  s.IndexName = s.IndexTable = s.PivotStr = s.SubqueryAlias = s.IntoTable = "x";
  s.PivotInList.Add("1");
  s.NewUnionAnalizer();
  s.UserDefinedRange.ForFields.Add("a");
  s.UserDefinedRange.UsingIndex = "i";
  s.UserDefinedRange.StartResolvers.push_back(FakeResolver());
  s.Params.Add("p");
  // parent, s, the subquery of s and the WITH part of s make four live statements.
  EXPECT_EQ(TCountingStatement::Live, 4);

  // ClearStatement frees the subquery and the WITH part. It also frees the five resolvers held by
  // a column, a join, the subquery's column, an update column and the range.
  s.ClearStatement();
  EXPECT_EQ(TCountingStatement::Live, 2);
  EXPECT_EQ(FreedResolvers, 5);
  // The parent link survives the clear, so the statement keeps its place in the tree.
  EXPECT_EQ(s.ParentAnalizer, &parent);
  // A default-built statement supplies the kind to compare with.
  TSqlStatement fresh;
  EXPECT_EQ(s.Statement, fresh.Statement);
  EXPECT_EQ(s.HavingCol, -1);
  EXPECT_FALSE(s.IsDistinct || s.DoSelectAll || s.IndexUnique || s.IndexDescending ||
               s.PivotInSubquery || s.SubqueryInFrom);
  EXPECT_EQ(s.ColumnList.Count() + s.TransformColumnList.Count() + s.TableList.Count() +
                s.JoinList.Count() + s.LJoinCandidateList.Count() + s.RJoinCandidateList.Count() +
                s.WhereOptimizeList.Count() + s.OrderByList.Count() + s.GroupByList.Count() +
                s.SubqueryList.Count() + static_cast<int>(s.SubqueryKindList.size()) +
                s.TableAllFields.Count() + s.UpdateColumnList.Count() + s.InsertList.Count() +
                s.CreateTableList.Count() + s.AlterTableList.Count() + s.IndexColumnList.Count() +
                s.PivotInList.Count() + s.UserDefinedRange.ForFields.Count() + s.Params.Count() +
                static_cast<int>(s.UserDefinedRange.StartResolvers.size()),
            0);
  EXPECT_EQ(s.WhereStr + s.IndexName + s.IndexTable + s.PivotStr + s.SubqueryAlias + s.IntoTable +
                s.UserDefinedRange.UsingIndex,
            "");
  EXPECT_EQ(s.UnionAnalizer, nullptr);
}

}  // namespace
