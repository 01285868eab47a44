// Keys, ranges and master-detail of the table component, checked against a plain model of
// the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "ConnTestSupport.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

// Rows (group, item, name) with a compound index on group;item and one on name.
class TableKeys : public DiskDatabaseTest {
 protected:
  using TRow = std::tuple<int, int, std::string>;

  // Builds 24 rows: groups 1 to 6 with items 10 to 50, skipping each pair where (g + i) % 4 == 0.
  // So group 2 lacks item 20, group 3 lacks items 10 and 50, and group 6 lacks item 20. Names come
  // from the seeded generator, so every run sees the same data.
  void SetUp() override {
    CreateFile();
    Configure(FDb);
    FDb.Open();
    CreateTable(
        FDb, "Items", {{"Grp", ftInteger}, {"Item", ftInteger}, {"Name", ftString, 10}},
        {{"ixGrpItem", "Grp;Item", ixPrimary | ixUnique}, {"ixName", "Name", ixCaseInsensitive}});
    FTable.SetDataBase(&FDb);
    FTable.SetTableName("Items");
    FTable.Open();
    std::mt19937 random(7);
    for (int g = 1; g <= 6; ++g) {
      for (int i = 1; i <= 5; ++i) {
        if ((g + i) % 4 == 0) continue;  // gaps
        FRows.emplace_back(g, i * 10, "n" + std::to_string(random() % 7));
      }
    }
    std::vector<TRow> shuffled = FRows;
    // Inserting in shuffled order means the index, not the insertion order, must produce the
    // sorted sequence. The same generator continues here, so the shuffle is also repeatable.
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto& [g, i, n] : shuffled) {
      FTable.InsertRecord({Variant(g), Variant(i), Variant(n)});
    }
    // Sorting the tuples orders FRows by group, then item, which matches ixGrpItem. Because group
    // and item are unique together, the name never decides the order.
    std::sort(FRows.begin(), FRows.end());
  }

  // Reads every row from First to Eof in the current index order, within any range or master
  // filter. It leaves the cursor at Eof.
  std::vector<TRow> Visible() {
    std::vector<TRow> rows;
    FTable.First();
    while (!FTable.Eof()) {
      rows.emplace_back(static_cast<int>(FTable.FieldByName("Grp")->AsInteger()),
                        static_cast<int>(FTable.FieldByName("Item")->AsInteger()),
                        FTable.FieldByName("Name")->AsString());
      FTable.Next();
    }
    return rows;
  }

  // The model: rows whose key (group, item) lies within [start, end], where a missing item
  // stands for every item.
  std::vector<TRow> Model(std::vector<int> start, std::vector<int> end) {
    // Example: start {2, 30} and end {4, 20} keep row (3, 20) because 2 < 3 < 4. They drop (4, 30)
    // because the group equals end[0] and 30 > 20. An empty vector leaves that side open.
    std::vector<TRow> rows;
    for (const TRow& row : FRows) {
      const int g = std::get<0>(row);
      const int i = std::get<1>(row);
      const bool afterStart =
          start.empty() || g > start[0] || (g == start[0] && (start.size() < 2 || i >= start[1]));
      const bool beforeEnd =
          end.empty() || g < end[0] || (g == end[0] && (end.size() < 2 || i <= end[1]));
      if (afterStart && beforeEnd) rows.push_back(row);
    }
    return rows;
  }

  // The number of values decides how many leading index fields FindKey and SetRange match, so {2}
  // matches every item of group 2.
  static std::vector<Variant> Values(const std::vector<int>& values) {
    std::vector<Variant> result;
    for (int v : values) result.emplace_back(v);
    return result;
  }

  TVorDataBase FDb;
  TVorTable FTable;
  // Sorted in ixGrpItem order and kept in step with any rows a test adds.
  std::vector<TRow> FRows;
};

TEST_F(TableKeys, FindKeyWithAllOrFewerValues) {
  struct Case {
    std::vector<int> Key;
    bool Found;
    int Grp, Item;
  };
  // {2, 20} misses because group 2 has no item 20. {3} lands on (3, 20) because (3, 10) is a gap.
  // {0} and {7} lie outside the group span.
  const std::vector<Case> cases = {
      {{2, 10}, true, 2, 10}, {{2, 20}, false, 0, 0}, {{2}, true, 2, 10},
      {{4}, true, 4, 10},     {{3}, true, 3, 20},     {{7}, false, 0, 0},
      {{0}, false, 0, 0},     {{6, 50}, true, 6, 50}, {{6, 51}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Key));
    FTable.First();
    // Starting on the second record means a miss that moved to First would be noticed.
    FTable.Next();
    const int64_t before = FTable.FieldByName("Item")->AsInteger();
    ASSERT_EQ(FTable.FindKey(Values(c.Key)), c.Found);
    if (c.Found) {
      EXPECT_EQ(FTable.FieldByName("Grp")->AsInteger(), c.Grp);
      EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), c.Item);
    } else {
      // A miss keeps the record the dataset was on.
      EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), before);
      FTable.Next();
      // After a miss the cursor still steps normally from record 2 to record 3.
      EXPECT_EQ(FTable.RecNo(), 3);
    }
  }
  // More values than the index has fields are refused.
  EXPECT_EQ(EngineErrorOf([&] { FTable.FindKey(Values({1, 10, 5})); }).Code, 9997);
}

TEST_F(TableKeys, FindKeyOnANonUniqueIndexFindsTheFirstDuplicate) {
  FTable.SetIndexName("ixName");
  // n covers every suffix the generator can produce. The upper-case "N" query exercises the
  // case-insensitive ixName.
  for (int n = 0; n < 7; ++n) {
    const std::string name = "N" + std::to_string(n);  // other letter case
    const auto first = std::find_if(FRows.begin(), FRows.end(), [&](const TRow& r) {
      return std::get<2>(r) == "n" + std::to_string(n);
    });
    SCOPED_TRACE(name);
    // FindKey must succeed exactly when some row carries that name.
    ASSERT_EQ(FTable.FindKey({Variant(name)}), first != FRows.end());
    if (first == FRows.end()) continue;
    EXPECT_EQ(FTable.FieldByName("Name")->AsString(), std::get<2>(*first));
    FTable.Prior();
    // The previous record having a different name proves FindKey landed on the first duplicate,
    // not a later one.
    if (!FTable.Bof()) {
      EXPECT_NE(FTable.FieldByName("Name")->AsString(), std::get<2>(*first));
    }
  }
  // "n35" sorts after "n3" and before "n4", so FindNearest must land on a name at or after it.
  FTable.FindNearest({Variant("n35")});
  EXPECT_GE(FTable.FieldByName("Name")->AsString(), "n35");
}

// The framework's own key buffers (SetKey, EditKey, GotoKey, GotoNearest) and FindNearest,
// against the first row of the model at or after the key.
TEST_F(TableKeys, KeyBuffersAndNearestAgreeWithTheModel) {
  // {4, 25} and {1, 0} fall between existing items, {0} lies before every group, and {7} lies
  // after every group.
  const std::vector<std::vector<int>> keys = {{2, 10}, {2, 20}, {2},     {3},     {0},
                                              {7},     {6, 50}, {6, 51}, {4, 25}, {1, 0}};
  for (const std::vector<int>& key : keys) {
    SCOPED_TRACE(testing::PrintToString(key));
    const std::vector<TRow> atOrAfter = Model(key, {});
    bool exact = false;
    if (!atOrAfter.empty()) {
      // The key counts as exact only when the first model row at or after it matches every value
      // given; trailing fields that are missing are ignored.
      exact = std::get<0>(atOrAfter[0]) == key[0] &&
              (key.size() < 2 || std::get<1>(atOrAfter[0]) == key[1]);
    }
    // Starting from Last makes a GotoKey miss detectable, because the cursor must stay on (6, 50).
    FTable.Last();
    const int64_t before = FTable.FieldByName("Item")->AsInteger();
    FTable.SetKey();
    EXPECT_EQ(FTable.State(), dsSetKey);
    FTable.FieldByName("Grp")->SetAsInteger(key[0]);
    if (key.size() > 1) FTable.FieldByName("Item")->SetAsInteger(key[1]);
    ASSERT_EQ(FTable.GotoKey(), exact);
    EXPECT_EQ(FTable.State(), dsBrowse);
    if (exact) {
      EXPECT_EQ(FTable.FieldByName("Grp")->AsInteger(), std::get<0>(atOrAfter[0]));
      EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), std::get<1>(atOrAfter[0]));
    } else {
      EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), before);
    }
    // The key stays for EditKey; GotoNearest lands on the first row at or after it, or on
    // the last row when none follows.
    FTable.EditKey();
    EXPECT_EQ(FTable.FieldByName("Grp")->AsInteger(), key[0]);
    FTable.GotoNearest();
    // For {7} no row follows, so the expected row is the last one, (6, 50).
    const TRow expected = atOrAfter.empty() ? FRows.back() : atOrAfter[0];
    EXPECT_EQ(FTable.FieldByName("Grp")->AsInteger(), std::get<0>(expected));
    EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), std::get<1>(expected));
    std::vector<Variant> values = Values(key);
    FTable.First();
    // FindNearest takes the same key as a value list, starting from First, and must agree with
    // GotoNearest.
    FTable.FindNearest(values);
    EXPECT_EQ(FTable.FieldByName("Grp")->AsInteger(), std::get<0>(expected));
    EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), std::get<1>(expected));
  }
  // Cancelling the key state keeps the position.
  FTable.First();
  FTable.SetKey();
  FTable.FieldByName("Grp")->SetAsInteger(5);
  // Cancel discards the key buffer that SetKey opened, so the value 5 never moves the cursor.
  FTable.Cancel();
  EXPECT_EQ(FTable.State(), dsBrowse);
  EXPECT_EQ(FTable.RecNo(), 1);
}

TEST_F(TableKeys, CompoundRangesAgreeWithTheModel) {
  // The cases include a start above the end ({5}..{3} and {4, 30}..{4, 20}), a single missing key
  // ({2, 20}..{2, 20}), and open ends written as empty vectors. Each of these must give the same
  // result as Model.
  const std::vector<std::pair<std::vector<int>, std::vector<int>>> ranges = {
      {{2}, {2}},         {{2}, {4}},         {{2, 30}, {4, 20}}, {{3, 25}, {3, 45}},
      {{1, 10}, {1, 10}}, {{5}, {3}},         {{4, 30}, {4, 20}}, {{0}, {99}},
      {{6, 50}, {9}},     {{2, 20}, {2, 20}}, {{}, {3}},          {{4}, {}},
  };
  for (const auto& [start, end] : ranges) {
    SCOPED_TRACE(testing::PrintToString(start) + " .. " + testing::PrintToString(end));
    FTable.SetRange(Values(start), Values(end));
    const std::vector<TRow> expected = Model(start, end);
    EXPECT_EQ(Visible(), expected);
    // RecordCount counts only the rows inside the range.
    EXPECT_EQ(FTable.RecordCount(), static_cast<int>(expected.size()));
    if (!expected.empty()) {
      // Next on the last record of the range stops although the index goes on.
      FTable.Last();
      // Record numbers restart at 1 inside the range.
      EXPECT_EQ(FTable.RecNo(), static_cast<int>(expected.size()));
      FTable.Next();
      EXPECT_TRUE(FTable.Eof());
      EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), std::get<1>(expected.back()));
      FTable.First();
      FTable.Prior();
      EXPECT_TRUE(FTable.Bof());
      // A key outside the range is not found inside it.
      EXPECT_FALSE(FTable.FindKey({Variant(99)}));
    }
  }
  FTable.CancelRange();
  EXPECT_EQ(Visible(), FRows);
  // Three values exceed the two fields of ixGrpItem. The refused call must leave the cancelled
  // range in place, as checked on the next line.
  EXPECT_EQ(EngineErrorOf([&] { FTable.SetRange(Values({1, 2, 3}), Values({1})); }).Code, 9997);
  EXPECT_EQ(Visible(), FRows);
}

TEST_F(TableKeys, AnIndexChosenWhileClosedMustExist) {
  FTable.Close();
  // The index name matches case-insensitively, and IndexName reports the stored spelling.
  FTable.SetIndexName("IXNAME");
  FTable.Open();
  EXPECT_EQ(FTable.IndexName(), "ixName");
  FTable.Close();
  FTable.SetIndexName("nope");
  EXPECT_EQ(EngineErrorOf([&] { FTable.Open(); }).Code, 9997);
  // A failed Open leaves the table closed.
  EXPECT_FALSE(FTable.Active());
  // Choosing the index by field list picks ixGrpItem, whose leading field is Grp.
  FTable.SetIndexFieldNames("Grp");
  FTable.Open();
  EXPECT_EQ(FTable.IndexName(), "ixGrpItem");
}

TEST_F(TableKeys, ChangingTheIndexCancelsTheRange) {
  FTable.SetRange(Values({2}), Values({2}));
  EXPECT_EQ(FTable.RecordCount(), static_cast<int>(Model({2}, {2}).size()));
  FTable.SetIndexName("ixName");
  // Switching to ixName drops the group 2 range, so every row is visible again.
  EXPECT_EQ(FTable.RecordCount(), static_cast<int>(FRows.size()));
  FTable.SetIndexName("");
  // An empty index name falls back to the primary index.
  EXPECT_EQ(FTable.IndexName(), "ixGrpItem");
}

TEST_F(TableKeys, DetailFollowsItsMaster) {
  CreateTable(FDb, "Groups", {{"Grp", ftInteger}, {"Title", ftString, 20}},
              {{"ixGrp", "Grp", ixPrimary | ixUnique}});
  TVorTable master;
  master.SetDataBase(&FDb);
  master.SetTableName("Groups");
  master.Open();
  // Group 7 has no Items rows, so the detail must show nothing for it.
  for (int g = 1; g <= 7; ++g) master.InsertRecord({Variant(g), Variant("G" + std::to_string(g))});
  TDataSource source;
  source.SetDataSet(&master);
  // The table is closed before the master link is set and reopened afterwards.
  FTable.Close();
  FTable.SetMasterSource(&source);
  FTable.SetMasterFields("Grp");
  FTable.Open();
  master.First();
  for (int g = 1; g <= 7; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(master.FieldByName("Grp")->AsInteger(), g);
    // The detail shows exactly the rows whose Grp equals the master's current Grp.
    EXPECT_EQ(Visible(), Model({g}, {g}));
    // The detail sits on the first of its records.
    FTable.First();
    if (!Model({g}, {g}).empty()) {
      EXPECT_EQ(FTable.FieldByName("Item")->AsInteger(), std::get<1>(Model({g}, {g}).front()));
    }
    master.Next();
  }
  // A new detail record takes the master's key.
  master.First();
  // Puts the master on group 2, which Insert then copies into the new detail record.
  master.Next();
  FTable.Insert();
  EXPECT_EQ(FTable.FieldByName("Grp")->AsInteger(), 2);
  FTable.FieldByName("Item")->SetAsInteger(99);
  FTable.Post();
  // Name was never set, so the model expects an empty string. Re-sorting places (2, 99) after (2,
  // 50).
  FRows.emplace_back(2, 99, "");
  std::sort(FRows.begin(), FRows.end());
  EXPECT_EQ(Visible(), Model({2}, {2}));
  // Moving the master with a Locate (its own search) moves the detail too.
  ASSERT_TRUE(master.Locate("Grp", Variant(5), 0));
  EXPECT_EQ(Visible(), Model({5}, {5}));
  // A master closing lets the detail show everything.
  master.Close();
  // With the master closed, the detail's filter no longer applies.
  EXPECT_EQ(FTable.RecordCount(), static_cast<int>(FRows.size()));
  // Unlinks the detail before the local source and master are destroyed at the end of the test.
  FTable.SetMasterSource(nullptr);
}

TEST_F(TableKeys, MoreMasterFieldsThanIndexFieldsAreRefused) {
  CreateTable(FDb, "Pairs", {{"A", ftInteger}, {"B", ftInteger}, {"C", ftInteger}},
              {{"ixA", "A;B;C", ixUnique}});
  TVorTable master;
  master.SetDataBase(&FDb);
  master.SetTableName("Pairs");
  master.Open();
  master.InsertRecord({Variant(1), Variant(10), Variant(5)});
  TDataSource source;
  source.SetDataSet(&master);
  FTable.Close();
  // ixName has one field while "A;B" names two, so Open must throw.
  FTable.SetIndexName("ixName");
  FTable.SetMasterSource(&source);
  FTable.SetMasterFields("A;B");
  EXPECT_ANY_THROW(FTable.Open());
  FTable.Close();
  FTable.SetMasterSource(nullptr);
  // Without a master and on ixGrpItem, the table opens normally and shows all rows.
  FTable.SetIndexName("ixGrpItem");
  FTable.Open();
  EXPECT_EQ(FTable.RecordCount(), static_cast<int>(FRows.size()));
  // A detail cannot be its own master.
  TDataSource own;
  own.SetDataSet(&FTable);
  EXPECT_ANY_THROW(FTable.SetMasterSource(&own));
}

}  // namespace
