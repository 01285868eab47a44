// Navigation, record numbers, ranges and finds of the engine dataset, against a sorted copy
// of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "DataSetTestSupport.h"
#include "engine/index/IndexItem.h"

namespace {

using namespace ds_test;

// (N, record id): the order of the non-unique index on N.
using Key = std::pair<int, uint32_t>;

// Fixture of 3000 records with random even N from 0 to 998 and K equal to the insertion number.
// `model`, sorted by N and then record id, is the expected ixN order.
class NavigationTest : public ::testing::Test {
 protected:
  static constexpr int Records = 3000;

  void SetUp() override {
    db = MemoryDataBase();
    CreateTable(*db, {"Nav",
                      {{"N", ftInteger}, {"K", ftInteger}, {"Pad", ftString, 40}},
                      {Ix("ixN", "N"), Ix("ixK", "K", ixopt::Unique)}});
    ds = OpenDataSet(*db, "Nav", true, "ixN");
    std::mt19937 gen(11);
    for (int k = 0; k < Records; ++k) {
      // Only even values are stored, so odd probes such as 101 or 299 fall between keys.
      const int n = static_cast<int>(gen() % 500) * 2;  // even values only
      ds->Add({{"N", n}, {"K", k}, {"Pad", std::string(k % 40, 'p')}});
      model.emplace_back(n, ds->RecordID());
    }
    std::sort(model.begin(), model.end());
  }

  Key Current() { return {static_cast<int>(ds->Get("N").AsInteger()), ds->RecordID()}; }
  std::vector<Key> Forward() {
    std::vector<Key> keys;
    for (bool ok = ds->DataSetFirst(); ok; ok = ds->DataSetNext()) keys.push_back(Current());
    return keys;
  }
  std::vector<Key> Backward() {
    // Walking back from the last record and reversing the keys lets the backward order be compared
    // directly with `model`.
    std::vector<Key> keys;
    for (bool ok = ds->DataSetLast(); ok; ok = ds->DataSetPrior()) keys.push_back(Current());
    std::reverse(keys.begin(), keys.end());
    return keys;
  }
  // Sets a range over N in [low, high]; a missing end is not given.
  void SetRange(std::optional<int> low, std::optional<int> high) {
    // Both ends are cleared first, so an end that is not given stays open.
    ds->ResetRange();
    if (low) ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(0), ds->Pos("N"), *low);
    if (high) ds->DataSetSetFieldDataToRecBufAsVariant(ds->RangeRecBuf(1), ds->Pos("N"), *high);
    ds->SetRangeActive(true);
  }
  std::vector<Key> ModelRange(int low, int high) {
    std::vector<Key> keys;
    for (const Key& k : model) {
      if (k.first >= low && k.first <= high) keys.push_back(k);
    }
    return keys;
  }
  // Counts searches that start from the root of the current index's tree, so a walk that moves by
  // position adds none.
  int64_t Descents() { return ds->IndexMgr().CurrentIndex().Tree().Descents(); }

  std::unique_ptr<TVorDataBase> db;
  std::unique_ptr<TTestDataSet> ds;
  std::vector<Key> model;
};

TEST_F(NavigationTest, ScrollsInIndexOrderBothWaysWithRecordNumbers) {
  EXPECT_EQ(ds->DataSetRecordCount(), Records);
  EXPECT_EQ(Forward(), model);
  EXPECT_EQ(Backward(), model);

  // Inside one navigation sequence the cursor moves by position: no key search per step.
  ASSERT_TRUE(ds->DataSetFirst());
  // After EndNavigation, NavMode is checked to be back at 0.
  ds->BeginNavigation(1);
  const int64_t before = Descents();
  std::vector<Key> keys{Current()};
  int32_t expectedRecNo = 1;
  while (ds->DataSetNext()) {
    keys.push_back(Current());
    EXPECT_EQ(ds->RecNo(), ++expectedRecNo);
    // Record numbers are 1-based and agree whether taken from the dataset or from its record
    // buffer.
    EXPECT_EQ(ds->GetBufferRecNo(ds->RecBuf()), expectedRecNo);
  }
  const int64_t forwardDescents = Descents() - before;
  while (ds->DataSetPrior()) keys.pop_back();
  ds->EndNavigation();
  // One Prior per Next leaves exactly the first key, so the sequence walks back as far as it went
  // forward.
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_EQ(ds->NavMode(), 0);
  // Only the sequence's first step searches by key; steps into another leaf move along
  // the path, never from the root.
  EXPECT_LE(forwardDescents, 1);

  // Record numbers both ways.
  std::mt19937 gen(3);
  for (int i = 0; i < 50; ++i) {
    // `n` runs from 1 to 3000, and record number n is model[n-1]. After it, Next must land on
    // model[n] unless n is the last record.
    const int n = static_cast<int>(gen() % Records) + 1;
    ASSERT_GT(ds->DataSetSetRecNo(n), 0) << n;
    EXPECT_EQ(Current(), model[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(ds->RecNo(), n);
    if (ds->DataSetNext()) {
      EXPECT_EQ(Current(), model[static_cast<size_t>(n)]);
    }
  }
  // Numbers 0, below 0 and 3001 are rejected with -1 and leave the dataset on the first record.
  for (int n : {0, -1, -100, Records + 1}) {
    ASSERT_TRUE(ds->DataSetFirst());
    EXPECT_EQ(ds->DataSetSetRecNo(n), -1) << n;
    EXPECT_EQ(Current(), model.front());
  }
}

TEST_F(NavigationTest, ReadAheadServesNeighboursAndFollowsTheRange) {
  // With a read-ahead of 10 records, scrolling must give the same order as without it, including
  // when limited to the range 100–300.
  ds->SetReadAheadEnabled(true);
  ds->SetReadAheadCount(10);
  EXPECT_EQ(Forward(), model);
  EXPECT_EQ(Backward(), model);
  SetRange(100, 300);
  const std::vector<Key> expected = ModelRange(100, 300);
  EXPECT_EQ(Forward(), expected);
  EXPECT_EQ(Backward(), expected);
  ds->SetReadAheadEnabled(false);
}

TEST_F(NavigationTest, RangesCountNumberAndStopAtTheirEnds) {
  struct Case {
    std::optional<int> Low, High;
  };
  // The cases cover even ends (100–300), odd ends (101–299, giving 102–298), the single lowest and
  // highest N, a range wider than all data, an odd single value that matches nothing, one open end
  // of each kind, and reversed ends (400, 200) that are invalid and empty.
  const std::vector<Case> cases = {{100, 300},          {101, 299},         {0, 0},
                                   {998, 998},          {-5, 2000},         {101, 101},
                                   {500, std::nullopt}, {std::nullopt, 10}, {400, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Low ? *c.Low : -1) << ".." << (c.High ? *c.High : -1));
    SetRange(c.Low, c.High);
    const std::vector<Key> expected =
        ModelRange(c.Low.value_or(-1000000), c.High.value_or(1000000));
    EXPECT_EQ(ds->RangeValid(), !(c.Low && c.High && *c.Low > *c.High));
    EXPECT_EQ(ds->DataSetRecordCount(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Forward(), expected);
    EXPECT_EQ(Backward(), expected);
    if (expected.empty()) {
      EXPECT_FALSE(ds->DataSetFirst());
      EXPECT_EQ(ds->DataSetSetRecNo(1), -1);
      continue;
    }
    // Next on the last record of the range is false though the index goes on.
    ASSERT_TRUE(ds->DataSetLast());
    EXPECT_FALSE(ds->DataSetNext());
    ASSERT_TRUE(ds->DataSetFirst());
    EXPECT_FALSE(ds->DataSetPrior());
    // Record numbers count from the range start.
    ASSERT_TRUE(ds->DataSetFirst());
    EXPECT_EQ(ds->GetBufferRecNo(ds->RecBuf()), 1);
    const auto size = static_cast<int32_t>(expected.size());
    // With 101 records, for example, this tries numbers 1, 51 and 101.
    for (int32_t n : {1, size / 2 + 1, size}) {
      ASSERT_GT(ds->DataSetSetRecNo(n), 0);
      EXPECT_EQ(Current(), expected[static_cast<size_t>(n - 1)]);
      EXPECT_EQ(ds->GetBufferRecNo(ds->RecBuf()), n);
    }
    EXPECT_EQ(ds->DataSetSetRecNo(size + 1), -1);
  }
  ds->SetRangeActive(false);
  EXPECT_EQ(ds->DataSetRecordCount(), Records);
}

TEST_F(NavigationTest, RangeCountsComeFromTheCacheAfterTheFirst) {
  SetRange(100, 300);
  const auto expected = static_cast<int32_t>(ModelRange(100, 300).size());
  EXPECT_EQ(ds->DataSetRecordCount(), expected);
  const int64_t before = Descents();
  // After the first count, 100 more counts must add no tree search.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ds->DataSetRecordCount(), expected);
  EXPECT_EQ(Descents(), before);
  // A change of the table drops the cache.
  auto other = OpenDataSet(*db, "Nav");
  // Another dataset on the same database adds N = 200, inside the range, and the count must grow
  // by one.
  other->Add({{"N", 200}, {"K", 100000}});
  EXPECT_EQ(ds->DataSetRecordCount(), expected + 1);
}

TEST_F(NavigationTest, PositionalScrollingFollowsChangesMadeElsewhere) {
  auto other = OpenDataSet(*db, "Nav", true, "ixN");
  ASSERT_TRUE(ds->DataSetFirst());
  ds->BeginNavigation(1);
  std::vector<Key> seen{Current()};
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(ds->DataSetNext());
    seen.push_back(Current());
  }
  // After 100 steps the sequence must be in NavMode 2, the state the rest of the test relies on.
  ASSERT_EQ(ds->NavMode(), 2);
  // Records inserted before the current one shift every record number; one after it goes.
  for (int k = 0; k < 7; ++k) {
    // The N = -2 records sort before everything, so each insert shifts every record number up by
    // one.
    other->Add({{"N", -2}, {"K", 200000 + k}});
    model.insert(model.begin(), Key{-2, other->RecordID()});
  }
  // `ds` stands on the original model[100], which is now model[107]. model[110] lies three records
  // ahead of it, and record number 111 on `other` (no range) is that record.
  const Key gone = model[110];
  ASSERT_GT(other->DataSetSetRecNo(111), 0);
  ASSERT_EQ(other->DeleteRecord(), 0);
  model.erase(std::find(model.begin(), model.end(), gone));
  while (ds->DataSetNext()) seen.push_back(Current());
  ds->EndNavigation();
  // The seven inserted records lie before where `ds` began and are never seen, and the deleted
  // record must be skipped.
  const std::vector<Key> expected(model.begin() + 7, model.end());
  EXPECT_EQ(seen, expected);

  // A positional sequence takes only the steps it can make by position.
  ASSERT_TRUE(ds->DataSetFirst());
  ds->BeginNavigation(1);
  ASSERT_TRUE(ds->DataSetNext());
  // Inside a positional sequence, an at-or-above find is refused with 8581 and the message given
  // after " - ".
  const EngineError e = EngineErrorOf([&] { ds->InternalFind(fmAtOrAbove, "ixN"); });
  EXPECT_EQ(e.Code, 8581);
  EXPECT_EQ(e.Message.substr(e.Message.find(" - ") + 3), "Unexpected seek type in Internal Find");
  ds->EndNavigation();
}

TEST(FindModes, AtBothEndsOfTheIndex) {
  auto db = MemoryDataBase();
  CreateTable(*db, {"Keys", {{"K", ftInteger}}, {Ix("ixK", "K", ixopt::Unique)}});
  auto ds = OpenDataSet(*db, "Keys");
  std::vector<int> keys;
  for (int k = 10; k <= 100; k += 10) {
    ds->Add({{"K", k}});
    keys.push_back(k);
  }
  // The key each mode should land on for a probe, or 0 for none.
  const auto expect = [&](int mode, int probe) -> int {
    const auto below = [&](bool equal) {
      int found = 0;
      for (int k : keys)
        if (k < probe || (equal && k == probe)) found = k;
      return found;
    };
    const auto above = [&](bool equal) {
      for (int k : keys)
        if (k > probe || (equal && k == probe)) return k;
      return 0;
    };
    switch (mode) {
      case fmBelow:
        return below(false);
      case fmAtOrBelow:
        return below(true);
      case fmExact:
      case fmExactVisible:
        return std::count(keys.begin(), keys.end(), probe) ? probe : 0;
      case fmAtOrAbove:
        return above(true);
      case fmAbove:
        return above(false);
      default:  // fmNearest
        return above(true) != 0 ? above(true) : below(true);
    }
  };
  // The probes sit below all keys (5), on the ends (10, 100), between keys (15, 55, 95) and above
  // all keys (105).
  for (int probe : {5, 10, 15, 55, 95, 100, 105}) {
    // Looping from fmBelow to fmExactVisible takes every mode the switch above handles, by their
    // numeric values.
    for (int mode = fmBelow; mode <= fmExactVisible; ++mode) {
      ds->InitKeyBuffer(ds->RecBuf(), false);
      ds->Set("K", probe);
      const bool found = ds->InternalFind(mode, "ixK");
      const int wanted = expect(mode, probe);
      EXPECT_EQ(found, wanted != 0) << "mode " << mode << " probe " << probe;
      if (found && wanted != 0) {
        EXPECT_EQ(ds->Get("K").AsInteger(), wanted) << mode << probe;
        // Key k is the (k/10)th record, so 10 is record 1 and 100 is record 10.
        EXPECT_EQ(ds->RecNo(), wanted / 10) << mode << probe;
      }
    }
  }
}

}  // namespace
