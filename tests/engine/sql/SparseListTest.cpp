/*
 * Checks the sparse list against a std::map that holds only non-null entries. The list maps int32
 * indexes to pointers, reports Count as one past the highest index holding a non-null pointer, and
 * on Delete shifts every later index down by one. It also checks that ForAll visits entries in
 * index order and stops at the first nonzero answer. The aggregate list is checked as well: its
 * accumulators read zero until they are set.
 */
#include "engine/sql/SparseList.h"

#include "engine/sql/AggSparseList.h"
#include "engine/sql/MiraErrors.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

// Random writes, clears and deletions against a std::map, for both section sizes.
TEST(SparseListTest, AgreesWithAMap) {
  for (int hint : {0, 1000}) {
    std::mt19937 rng(hint + 1);
    std::vector<int> values(50);
    TSparseList<int> list(hint);
    std::map<int32_t, int*> oracle;
    for (int step = 0; step < 20000; ++step) {
      // Indexes mostly fall below 300, clustering the writes, and about a quarter of the time
      // reach up to 4999, into far sections.
      const int32_t index = static_cast<int32_t>(rng() % (rng() % 4 == 0 ? 5000 : 300));
      switch (rng() % 6) {
        case 0:
        case 1:
        case 2: {
          int* v = &values[rng() % values.size()];
          list.Set(index, v);
          oracle[index] = v;
          break;
        }
        case 3:
          // Setting null removes an entry, and Count shrinks when it was the highest one.
          list.Set(index, nullptr);
          oracle.erase(index);
          break;
        case 4:
          if (index < list.Count()) {
            list.Delete(index);
            std::map<int32_t, int*> moved;
            for (auto [i, v] : oracle)
              if (i != index) moved[i > index ? i - 1 : i] = v;
            oracle = std::move(moved);
          }
          break;
        default: {
          auto it = oracle.find(index);
          ASSERT_EQ(list.Get(index), it == oracle.end() ? nullptr : it->second) << step;
        }
      }
      // Count is the highest set index plus one, or 0 when nothing is set.
      ASSERT_EQ(list.Count(), oracle.empty() ? 0 : oracle.rbegin()->first + 1) << step;
    }
    std::vector<std::pair<uint32_t, int*>> visited;
    list.ForAll([&](uint32_t i, int* v) {
      visited.emplace_back(i, v);
      return 0;
    });
    ASSERT_EQ(visited.size(), oracle.size());
    size_t k = 0;
    for (auto [i, v] : oracle) EXPECT_EQ(visited[k++], std::make_pair(static_cast<uint32_t>(i), v));
  }
}

TEST(SparseListTest, VisitingStopsAtTheFirstAnswerAndNegativeIndexesAreRefused) {
  int a = 1, b = 2;
  TSparseList<int> list;
  list.Set(3, &a);
  list.Set(40, &b);
  int calls = 0;
  // Index 3 is visited first and returns 7, so index 40 is never visited.
  EXPECT_EQ(list.ForAll([&](uint32_t i, int*) { return ++calls, i == 3 ? 7 : 0; }), 7);
  EXPECT_EQ(calls, 1);
  for (auto op : {+[](TSparseList<int>& l) { l.Get(-1); },
                  +[](TSparseList<int>& l) { l.Set(-1, nullptr); }}) {
    try {
      op(list);
      ADD_FAILURE();
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List Index Error!");
    }
  }
  // With entries up to 40, Count is 41, so deleting index 41 is out of range.
  EXPECT_THROW(list.Delete(41), EListError);
}

TEST(SparseListTest, AggregateAccumulators) {
  TAggSparseList agg(1000);
  EXPECT_EQ(agg.Value(5), 0);
  EXPECT_EQ(agg.Count(), 0);
  agg.SetValue(5, 2.5);
  agg.SetCount(7, 3);
  EXPECT_EQ(agg.SecondValue(5), 0);
  EXPECT_EQ(agg.Count(5), 0);
  EXPECT_EQ(agg.Value(5), 2.5);
  EXPECT_EQ(agg.Count(7), 3);
  // Without an index, Count() is the list length: highest index 7 + 1 = 8. With an index it is
  // that accumulator's count.
  EXPECT_EQ(agg.Count(), 8);
  agg.Delete(5);  // the accumulator of 7 moves to 6
  EXPECT_EQ(agg.Value(5), 0);
  // The accumulator set at 7 now answers at 6, and the length drops by one to 7.
  EXPECT_EQ(agg.Count(6), 3);
  EXPECT_EQ(agg.Count(), 7);
  EXPECT_THROW(agg.SetValue(-1, 1), EMiraError);
  agg.Clear();
  EXPECT_EQ(agg.Count(), 0);
  EXPECT_EQ(agg.Count(6), 0);
}
