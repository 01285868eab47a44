/*
 * Implements aggregate copying, column cast and resolver handling, the regrouping of aggregate
 * accumulators and the default caption. ReorderAggregates walks the aggregates twice through
 * ForEachAggregate, and both walks visit them in the same order, which is what pairs each rebuilt
 * list with its item.
 */
#include "engine/sql/StmtColumns.h"

#include <limits>
#include <vector>

#include "engine/sql/SqlTextMarkers.h"

TAggregateItem::TAggregateItem(TAggregateList* owner)
    : Owner(owner), SparseList(std::make_unique<TAggSparseList>(AggregateCapacityHint)) {}

void TAggregateList::Assign(const TAggregateList& source) {
  if (&source == this) return;
  // The self check above matters: without it Clear would empty source before anything is copied.
  Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TAggregateItem* from = source.Items(i);
    // Add gives each copy its own new sparse list, so no accumulators are copied.
    TAggregateItem* to = Add();
    to->AggregateStr = from->AggregateStr;
    to->ColIndex = from->ColIndex;
    to->Aggregate = from->Aggregate;
    to->IsDistinctAg = from->IsDistinctAg;
  }
}

TColumnItem::TColumnItem(TColumnList* owner) : Owner(owner) {}

TColumnItem::~TColumnItem() {
  FreeResolver();
}

void TColumnItem::FreeResolver() {
  if (AutoFree)
    Resolver.reset();
  else
    static_cast<void>(Resolver.release());
}

void TColumnItem::SetCast(int16_t castType, int64_t charSize) {
  // Checked before narrowing: a size of 40000 raises, while 0 or a negative size becomes a CastLen
  // of 1.
  if (charSize > std::numeric_limits<int16_t>::max())
    throw EMiraError::CreateFmt("CAST: CHAR size %d is too large",
                                {static_cast<long long>(charSize)});
  CastType = castType;
  CastLen = static_cast<int16_t>(charSize < 1 ? 1 : charSize);
}

void TColumnList::ForEachAggregate(const std::function<void(TAggregateItem&)>& op) {
  for (int c = 0; c < Count(); ++c) {
    TAggregateList& aggregates = Items(c)->AggregateList;
    for (int a = 0; a < aggregates.Count(); ++a) op(*aggregates.Items(a));
  }
}

void TColumnList::ReorderAggregates(int count, const std::function<int(int)>& sourceRowAt) {
  // Source rows are looked up once, so that a failing look-up leaves every list as it was.
  std::vector<int> rows;
  rows.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  // All look-ups come first. With count 2, sourceRowAt(1) = 5 and sourceRowAt(2) = 3, position 1
  // takes row 5's value, second value and count, and position 2 takes row 3's.
  for (int p = 1; p <= count; ++p) rows.push_back(sourceRowAt(p));
  std::vector<std::unique_ptr<TAggSparseList>> sorted;
  ForEachAggregate([&](TAggregateItem& item) {
    auto list = std::make_unique<TAggSparseList>(AggregateCapacityHint);
    const TAggSparseList& old = *item.SparseList;
    for (int p = 1; p <= count; ++p) {
      const int r = rows[static_cast<size_t>(p - 1)];
      if (!old.HasAccumulator(r)) continue;
      list->SetValue(p, old.Value(r));
      list->SetSecondValue(p, old.SecondValue(r));
      list->SetCount(p, old.Count(r));
    }
    sorted.push_back(std::move(list));
  });
  // Every new list is built before any is installed; a count of 0 or less installs empty lists.
  size_t next = 0;
  ForEachAggregate([&](TAggregateItem& item) { item.SparseList = std::move(sorted[next++]); });
}

std::string DefaultColumnCaption(const std::string& columnExpr, const TAggregateList& aggregates) {
  if (aggregates.Count() == 0) return StripFieldMarkers(columnExpr);
  const TAggregateItem* first = aggregates.Items(0);
  switch (first->Aggregate) {
    case akSum:
      return "SUM OF " + StripFieldMarkers(first->AggregateStr);
    case akAvg:
      return "AVG OF " + StripFieldMarkers(first->AggregateStr);
    case akStdev:
      return "STDEV OF " + StripFieldMarkers(first->AggregateStr);
    case akMin:
      return "MIN OF " + StripFieldMarkers(first->AggregateStr);
    case akMax:
      return "MAX OF " + StripFieldMarkers(first->AggregateStr);
    case akCount:
      // The argument text is ignored for COUNT.
      return "COUNT(*)";
    default:
      return StripFieldMarkers(columnExpr);
  }
}
