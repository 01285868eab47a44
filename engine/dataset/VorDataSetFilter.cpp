// TVorDataSet: the dataset's side of filtering: setting the filter manager up, computing the
// list of passing records inside one read bracket (the master list of the current index
// within the range, then the manager's index answers and evaluation), and the filtered form
// of First, Last, Next and Prior.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/VorErrors.h"

void TVorDataSet::PrepareFilter() {
  TFilterMgr& mgr = *FFilterMgr;
  // Texts compare exactly: Opis='mleko' and Opis='Mleko' are different filters.
  if (mgr.Active() && (mgr.FilterText() != Filter() || mgr.FilterOptions() != FilterOptions())) {
    mgr.SetActive(false);
  }
  if (Filter().empty() && !HasRecordFilter()) return;
  if (!mgr.Active()) {
    mgr.SetDataSet(this);
    mgr.SetRecordSize(FRecBufSize);
    mgr.SetFilterBuffer(FFilterBuf.data());
    mgr.SetFilterText(Filter());
    mgr.SetFilterOptions(FilterOptions());
    mgr.SetIndexManager(FIndexMgr.get());
    mgr.SetActive(true);
  }
  InternalPrepareFilter();
}

void TVorDataSet::InternalPrepareFilter() {
  constexpr const char* Context = "TVorDataSet.InternalPrepareFilter";
  CheckDataSetOpen();
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) RaiseDatabaseErrorFmt(9997, Context, "Index %s", this, {FCurrentIndexName});
  TAccessScope scope(*this, false);
  TFilterMgr& mgr = *FFilterMgr;
  const bool inQuery = ConnectionInQuery();
  mgr.SetSqlNulls(inQuery);
  mgr.SetInQuery(inQuery);
  mgr.Rebuild(FHeaderCounter != FPreviousHeaderCounter);
  mgr.SetRangeActive(FRangeActive);
  // Listing every key of the index is what a preparation costs when the indexes answer for
  // few records; without a range and outside a statement only the passing ones are placed.
  const bool sparse =
      !inQuery && !FRangeActive && mgr.Tree().RootLevel() != olNone && !mgr.Tree().NeedsUniverse();
  mgr.SetSparseMaster(sparse);
  if (mgr.NeedsMasterList() && !sparse) {
    int32_t start = 1;
    bool found = false;
    uint32_t stop = 0;
    if (FRangeActive && FRangeValid) {
      index->SetSearchKeyFromKeyBuf(FRangeKeyBuf[1], &FRangeMarkers[1]);
      if (index->Find(fmAtOrBelow) == 0) {
        stop = index->GetRecordAddress();
        index->SetSearchKeyFromKeyBuf(FRangeKeyBuf[0], &FRangeMarkers[0]);
        found = index->Find(fmAtOrAbove) == 0 &&
                index->CompareWithCurrentKey(&FRangeMarkers[1], FRangeKeyBuf[1]) >= 0;
        if (found) start = static_cast<int32_t>(index->GetRecNo());
      }
    } else if (!FRangeActive) {
      std::vector<uint8_t> low(static_cast<size_t>(FRecBufSize), 0);
      SetKeyBufferLow(low.data());
      found = InternalSearchOnly(low.data(), fmAtOrAbove, FCurrentIndexName) == 0;
    }
    if (found) index->CollectRange(0, mgr.MasterList(), fmAtOrAbove, stop);
    mgr.SetStartRecNo(start);
  }
  if (mgr.MasterList().Count() > 0 || inQuery || sparse) mgr.ResolveByIndex();
  mgr.MergeRecordLists();
  // The index cursor moved over the whole range: the dataset's record is found again by key.
  if (FRecordState != 0) PositionCurrentIndex();
  scope.End();
}

void TVorDataSet::ListInCurrentIndex(const std::vector<uint32_t>& addresses, TCompoundList& list) {
  list.Clear();
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) return;
  TAccessScope scope(*this, false);
  // A search per record against one pass over the leaves.
  if (static_cast<int64_t>(addresses.size()) * FFilterMgr->PlacedPerListed() > index->TotalKeys()) {
    std::vector<uint8_t> low(static_cast<size_t>(FRecBufSize), 0);
    SetKeyBufferLow(low.data());
    if (InternalSearchOnly(low.data(), fmAtOrAbove, FCurrentIndexName) == 0) {
      index->CollectRange(0, list, fmAtOrAbove, 0);
    }
    scope.End();
    return;
  }
  std::vector<uint8_t> record(static_cast<size_t>(FRecBufSize), 0);
  std::vector<std::pair<uint32_t, uint32_t>> placed;  // (record number, address)
  placed.reserve(addresses.size());
  for (uint32_t address : addresses) {
    ReadRecordInto(address, record.data());
    index->SetSearchKeyFromRecord(RecordSpan(record.data()), nullptr);
    // A record its index does not hold is left out, as a listing of the index would.
    if (index->Find(fmExact) != 0 || index->GetRecordAddress() != address) continue;
    placed.emplace_back(static_cast<uint32_t>(index->GetRecNo()), address);
  }
  std::sort(placed.begin(), placed.end());
  for (const auto& [recNo, address] : placed) list.Add(address, recNo);
  scope.End();
}

int64_t TVorDataSet::RecNoInCurrentIndex(uint32_t address) {
  TIndexItem* index = CurrentIndexItem();
  if (index == nullptr) return 0;
  TAccessScope scope(*this, false);
  std::vector<uint8_t> record(static_cast<size_t>(FRecBufSize), 0);
  int64_t recNo = 0;
  if (ReadIfPresent(address, record.data())) {
    index->SetSearchKeyFromRecord(RecordSpan(record.data()), nullptr);
    if (index->Find(fmExact) == 0 && index->GetRecordAddress() == address) {
      recNo = index->GetRecNo();
    }
  }
  scope.End();
  return recNo;
}

void TVorDataSet::ResetFilter() {
  FFilterMgr->SetInQuery(ConnectionInQuery());
  FFilterMgr->SetActive(false);
}

void TVorDataSet::RefreshFilter(bool flag) {
  if (flag && FFilterMgr->Active()) InternalPrepareFilter();
}

bool TVorDataSet::FilterStep(int where, int step) {
  CheckDataSetOpen();
  TFilterMgr& mgr = *FFilterMgr;
  std::optional<TAccessScope> scope;
  if (!ConnectionInQuery()) scope.emplace(*this, false);
  uint32_t address = where == 1 ? GetTrailerAddress(FRecBuf.data()) : mgr.EndRecAddr(where == 0);
  if (address != 0) {
    if (mgr.IsInFilter(address)) {
      if (step != 0) address = mgr.MoveRecAddr(address, step);
    } else {
      address = mgr.InternalFindNearestRecAddr(address, step < 0 ? fmAtOrBelow : fmAtOrAbove);
    }
  }
  bool found = false;
  if (address != 0) {
    ReadIntoRecBuf(address, true);
    SetRecordTrailer(FRecBuf.data(), mgr.RecNoOfAddr(address), address);
    FRecordState = 1;
    found = true;
  }
  if (scope) scope->End();
  return found;
}

bool TVorDataSet::CheckRecordFilter(uint32_t address) {
  if (!FRecordFilter) return true;
  ReadRecordInto(address, FFilterBuf.data());
  SetRecordTrailer(FFilterBuf.data(), 0, address);
  return FRecordFilter(*this, FFilterBuf.data());
}
