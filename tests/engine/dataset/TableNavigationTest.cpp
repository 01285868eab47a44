// The table component scrolled through its ring of buffers: First, Last, MoveBy and record
// numbers, with and without a range, against a sorted copy of the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "ConnTestSupport.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

// (N, K): the order of the non-unique index on N, duplicates in the order they were added.
using TRow = std::pair<int, int>;

class TableNavigation : public DiskDatabaseTest {
 protected:
  static constexpr int Rows = 2000;

  void SetUp() override {
    CreateFile();
    Configure(FDb);
    FDb.Open();
    CreateTable(FDb, "Nav", {{"N", ftInteger}, {"K", ftInteger}},
                {{"ixK", "K", ixPrimary | ixUnique}, {"ixN", "N", TIndexOptions{}}});
    FTable.SetDataBase(&FDb);
    FTable.SetTableName("Nav");
    FTable.SetIndexName("ixN");
    FTable.Open();
    std::mt19937 gen(19);
    FDb.StartTransaction();
    for (int k = 0; k < Rows; ++k) {
      const int n = static_cast<int>(gen() % 300) * 2;  // even values only
      FTable.AppendRecord({Variant(n), Variant(k)});
      FModel.emplace_back(n, k);
    }
    FDb.Commit();
    std::stable_sort(FModel.begin(), FModel.end(),
                     [](const TRow& a, const TRow& b) { return a.first < b.first; });
  }

  TRow Current() {
    return {static_cast<int>(FTable.FieldByName("N")->AsInteger()),
            static_cast<int>(FTable.FieldByName("K")->AsInteger())};
  }

  std::vector<TRow> Forward() {
    std::vector<TRow> rows;
    for (FTable.First(); !FTable.Eof(); FTable.Next()) rows.push_back(Current());
    return rows;
  }
  std::vector<TRow> Backward() {
    std::vector<TRow> rows;
    for (FTable.Last(); !FTable.Bof(); FTable.Prior()) rows.push_back(Current());
    std::reverse(rows.begin(), rows.end());
    return rows;
  }

  // Random First, Last, record numbers and moves of every length, each checked against the
  // position in rows, with the record number and both end flags.
  void Walk(const std::vector<TRow>& rows, unsigned seed) {
    const int n = static_cast<int>(rows.size());
    ASSERT_GT(n, 0);
    std::mt19937 gen(seed);
    FTable.First();
    int pos = 0;
    bool bof = true;
    bool eof = false;
    for (int step = 0; step < 300; ++step) {
      const int action = static_cast<int>(gen() % 10);
      if (action == 0) {
        FTable.First();
        pos = 0;
        bof = true;
        eof = false;
      } else if (action == 1) {
        FTable.Last();
        pos = n - 1;
        bof = false;
        eof = true;
      } else if (action == 2) {
        const int recNo = 1 + static_cast<int>(gen() % static_cast<unsigned>(n));
        FTable.SetRecNo(recNo);
        pos = recNo - 1;
        bof = eof = false;
      } else {
        // Mostly short steps inside and across the ring, sometimes far past either end.
        const int reach = action < 7 ? 12 : n + 10;
        const int distance = static_cast<int>(gen() % static_cast<unsigned>(2 * reach + 1)) - reach;
        int expected = 0;
        if ((distance > 0 && !eof) || (distance < 0 && !bof)) {
          const int target = pos + distance;
          const int landed = std::clamp(target, 0, n - 1);
          expected = landed - pos;
          bof = target < 0;
          eof = target > n - 1;
          pos = landed;
        }
        ASSERT_EQ(FTable.MoveBy(distance), expected) << "step " << step << " by " << distance;
      }
      ASSERT_EQ(Current(), rows[static_cast<size_t>(pos)]) << "step " << step;
      ASSERT_EQ(FTable.RecNo(), pos + 1) << "step " << step;
      ASSERT_EQ(FTable.Bof(), bof) << "step " << step;
      ASSERT_EQ(FTable.Eof(), eof) << "step " << step;
    }
  }

  std::vector<TRow> ModelRange(int low, int high) {
    std::vector<TRow> rows;
    for (const TRow& r : FModel) {
      if (r.first >= low && r.first <= high) rows.push_back(r);
    }
    return rows;
  }

  TVorDataBase FDb;
  TVorTable FTable;
  std::vector<TRow> FModel;
};

TEST_F(TableNavigation, MoveByAndRecordNumbersFollowTheIndexOrder) {
  EXPECT_EQ(FTable.RecordCount(), Rows);
  EXPECT_EQ(Forward(), FModel);
  EXPECT_EQ(Backward(), FModel);
  Walk(FModel, 1);
}

TEST_F(TableNavigation, MoveByAndRecordNumbersStayInsideARange) {
  struct TCase {
    int Low, High;
  };
  // Both ends inside, ends between keys, one key, the whole table, empty, start above end.
  for (const TCase& c : {TCase{100, 300}, TCase{101, 299}, TCase{222, 222}, TCase{-5, 1000},
                         TCase{101, 101}, TCase{400, 200}}) {
    SCOPED_TRACE(testing::Message() << c.Low << ".." << c.High);
    FTable.SetRange({Variant(c.Low)}, {Variant(c.High)});
    const std::vector<TRow> rows = ModelRange(c.Low, c.High);
    EXPECT_EQ(FTable.RecordCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(Forward(), rows);
    EXPECT_EQ(Backward(), rows);
    if (rows.empty()) {
      FTable.First();
      EXPECT_TRUE(FTable.Bof() && FTable.Eof());
      EXPECT_EQ(FTable.MoveBy(5), 0);
      EXPECT_EQ(FTable.MoveBy(-5), 0);
    } else {
      Walk(rows, static_cast<unsigned>(c.Low + c.High));
    }
    if (HasFatalFailure()) return;
  }
  FTable.CancelRange();
  EXPECT_EQ(FTable.RecordCount(), Rows);
  EXPECT_EQ(Forward(), FModel);
}

}  // namespace
