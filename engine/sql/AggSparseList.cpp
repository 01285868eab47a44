/*
 * Stores aggregate accumulators in an ordered map keyed by row, so unwritten rows take no space
 * and Count() comes from the largest key. Reads go through Find, which never changes the map.
 * Writes go through Ensure, which inserts a zeroed accumulator on first use.
 */
#include "engine/sql/AggSparseList.h"

#include <limits>

#include "engine/sql/MiraErrors.h"

namespace {

void CheckIndex(int index) {
  if (index < 0) throw EMiraError("List Index Error!");
}

}  // namespace

TAggSparseList::TAggSparseList(int /*capacityHint*/) {}

const TAggSparseList::TAccumulator* TAggSparseList::Find(int index) const {
  CheckIndex(index);
  auto it = FRows.find(index);
  return it == FRows.end() ? nullptr : &it->second;
}

TAggSparseList::TAccumulator& TAggSparseList::Ensure(int index) {
  CheckIndex(index);
  // Count() is the highest row + 1, which must stay a 32-bit integer.
  if (index == std::numeric_limits<int>::max()) throw EMiraError("List Index Error!");
  // operator[] value-initializes a missing entry, so the two fields not being written stay 0.
  return FRows[index];
}

double TAggSparseList::Value(int index) const {
  const TAccumulator* a = Find(index);
  return a ? a->Value : 0;
}

void TAggSparseList::SetValue(int index, double value) {
  Ensure(index).Value = value;
}

double TAggSparseList::SecondValue(int index) const {
  const TAccumulator* a = Find(index);
  return a ? a->SecondValue : 0;
}

void TAggSparseList::SetSecondValue(int index, double value) {
  Ensure(index).SecondValue = value;
}

int32_t TAggSparseList::Count(int index) const {
  const TAccumulator* a = Find(index);
  return a ? a->Count : 0;
}

void TAggSparseList::SetCount(int index, int32_t count) {
  Ensure(index).Count = count;
}

bool TAggSparseList::HasAccumulator(int index) const {
  return Find(index) != nullptr;
}

int TAggSparseList::Count() const {
  // The map is ordered, so its last key is the highest row; with rows 2 and 7 written, Count() is
  // 8.
  return FRows.empty() ? 0 : FRows.rbegin()->first + 1;
}

void TAggSparseList::Delete(int index) {
  CheckIndex(index);
  FRows.erase(index);
  // Each later node is extracted and reinserted with its key lowered by one, so no accumulator is
  // copied. Walking in ascending order means the lower key is always free already. For example,
  // deleting row 3 from {1, 4, 6} gives {1, 3, 5}.
  auto it = FRows.upper_bound(index);
  while (it != FRows.end()) {
    auto node = FRows.extract(it++);
    --node.key();
    FRows.insert(std::move(node));
  }
}
