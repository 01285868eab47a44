/*
 * Implements copying, clearing and counting of join conditions, and the reordering of comparisons
 * to the FROM order of the tables.
 */
#include "engine/sql/StmtJoins.h"

#include <algorithm>
#include <utility>

#include "engine/sql/StmtTables.h"

void TJoinOnItem::Assign(const TJoinOnItem& source) {
  if (&source == this) return;
  JoinAction = source.JoinAction;
  JoinExpression = source.JoinExpression;
  LeftRefTest = source.LeftRefTest;
  LeftRefField = source.LeftRefField;
  RightRefTest = source.RightRefTest;
  RightRefField = source.RightRefField;
  RelOperators = source.RelOperators;
  AndOr = source.AndOr;
}

void TJoinOnItem::ClearCondition() {
  JoinAction = jkInner;
  JoinExpression.clear();
  LeftRefTest.Clear();
  LeftRefField.Clear();
  RightRefTest.Clear();
  RightRefField.Clear();
  RelOperators.clear();
  AndOr.clear();
}

int TJoinOnItem::ComparisonCount() const {
  // Taken over all five lists, so lists of unequal length are never read past their end: three
  // left tables but two operators give 2.
  return std::min({LeftRefTest.Count(), LeftRefField.Count(), RightRefTest.Count(),
                   RightRefField.Count(), static_cast<int>(RelOperators.size())});
}

void TJoinOnList::Normalize(const TTableList& tables) {
  for (int j = 0; j < Count(); ++j) {
    TJoinOnItem& join = *Items(j);
    const int comparisons = join.ComparisonCount();
    for (int i = 0; i < comparisons; ++i) {
      const int left = tables.IndexOfTable(join.LeftRefTest[i]);
      const int right = tables.IndexOfTable(join.RightRefTest[i]);
      // Skipped when a table is not in the list or the pair is already in order, the same table on
      // both sides included. With FROM a, b, the comparison b.x > a.y gives left 1 and right 0,
      // and becomes a.y < b.x.
      if (left < 0 || right < 0 || right >= left) continue;
      std::swap(join.LeftRefTest[i], join.RightRefTest[i]);
      std::swap(join.LeftRefField[i], join.RightRefField[i]);
      join.RelOperators[static_cast<size_t>(i)] =
          MirrorRelOperator(join.RelOperators[static_cast<size_t>(i)]);
      if (i == 0) std::swap(join.LeftDataSet, join.RightDataSet);
    }
  }
}
