#include "engine/dataset/FilterMgr.h"

#include "engine/dataset/VorDataSet.h"
#include "engine/index/FindMode.h"
#include "engine/storage/VorErrors.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorFilterUnit";

}  // namespace

TFilterMgr::TFilterMgr() = default;

TFilterMgr::~TFilterMgr() = default;

void TFilterMgr::SetActive(bool flag) {
  if (flag) {
    Activate();
  } else {
    Reset();
  }
}

void TFilterMgr::Activate() {
  Reset();
  VOR_ASSERT(FRecordSize >= 1, "Filter record size not set", Unit);
  VOR_ASSERT(FFilterBuffer != nullptr, "Filter buffer not assigned", Unit);
  FActive = true;
}

void TFilterMgr::Reset() {
  FMasterList.Clear();
  FCurrentList.clear();
  FHasCurrent = false;
  FActive = false;
}

void TFilterMgr::Rebuild(bool /*emptyStore*/) {
  Reset();
  Activate();
}

void TFilterMgr::SetRecordSize(int32_t size) {
  if (FActive) {
    RaiseDatabaseError(8581, "TFilterMgr.InternalFindNearestRecAddr",
                       "Cannot perform this operation on an active filter");
  }
  FRecordSize = size;
}

void TFilterMgr::SetInQuery(bool flag) {
  FInQuery = flag;
}

bool TFilterMgr::NeedsMasterList() const {
  return true;
}

void TFilterMgr::ResolveByIndex() {}

void TFilterMgr::MergeRecordLists() {
  FCurrentList.clear();
  for (int i = 0; i < FMasterList.Count(); ++i) FCurrentList.push_back(FMasterList.Key(i));
  FHasCurrent = true;
}

void TFilterMgr::CheckCurrentList() const {
  VOR_ASSERT(FHasCurrent, "Filter allocation error. Current Filter has not been assigned", Unit);
}

int TFilterMgr::PositionInCurrent(uint32_t address) const {
  for (size_t i = 0; i < FCurrentList.size(); ++i) {
    if (FCurrentList[i] == address) return static_cast<int>(i);
  }
  return -1;
}

bool TFilterMgr::Passes(uint32_t address) {
  return FDataSet == nullptr || !FDataSet->HasRecordFilter() ||
         FDataSet->CheckRecordFilter(address);
}

uint32_t TFilterMgr::InternalFindNearestRecAddr(uint32_t address, int mode) {
  CheckCurrentList();
  if (address == 0 || FCurrentList.empty()) return 0;
  const int p = PositionInCurrent(address);
  if (p < 0) return 0;
  const auto at = [&](int i) { return FCurrentList[static_cast<size_t>(i)]; };
  const auto walk = [&](int from, int step) -> uint32_t {
    for (int i = from; i >= 0 && i < static_cast<int>(FCurrentList.size()); i += step) {
      if (Passes(at(i))) return at(i);
    }
    return 0;
  };
  switch (mode) {
    case fmBelow:
      return walk(p - 1, -1);
    case fmAtOrBelow:
      return walk(p, -1);
    case fmAbove:
      return walk(p + 1, 1);
    case fmAtOrAbove:
      return walk(p, 1);
    case fmNearest: {
      const uint32_t next = walk(p, 1);
      return next != 0 ? next : walk(p - 1, -1);
    }
    default:
      return Passes(address) ? address : 0;
  }
}

uint32_t TFilterMgr::MoveRecAddr(uint32_t address, int count) {
  CheckCurrentList();
  int p = PositionInCurrent(address);
  if (p < 0) return 0;
  const int step = count < 0 ? -1 : 1;
  int remaining = count < 0 ? -count : count;
  while (remaining > 0) {
    p += step;
    if (p < 0 || p >= static_cast<int>(FCurrentList.size())) return 0;
    if (Passes(FCurrentList[static_cast<size_t>(p)])) --remaining;
  }
  return FCurrentList[static_cast<size_t>(p)];
}

uint32_t TFilterMgr::EndRecAddr(bool first) {
  CheckCurrentList();
  if (FCurrentList.empty()) return 0;
  return first ? InternalFindNearestRecAddr(FCurrentList.front(), fmAtOrAbove)
               : InternalFindNearestRecAddr(FCurrentList.back(), fmAtOrBelow);
}

bool TFilterMgr::IsInFilter(uint32_t address) {
  CheckCurrentList();
  return FActive && PositionInCurrent(address) >= 0 && Passes(address);
}

int32_t TFilterMgr::FilteredCount() {
  if (!FActive) return 0;
  CheckCurrentList();
  int32_t count = 0;
  for (uint32_t address : FCurrentList) count += Passes(address) ? 1 : 0;
  return count;
}

int32_t TFilterMgr::RecNoOfAddr(uint32_t address) const {
  if (FInQuery) return static_cast<int32_t>(address);
  const int i = FMasterList.IndexOf(address);
  return i < 0 ? 0 : static_cast<int32_t>(FMasterList.Value(i));
}
