// TVorDataSet: the dataset's side of filtering: setting the filter manager up, computing the
// list of passing records inside one read bracket (the master list of the current index
// within the range, then the manager's index answers and evaluation), and the filtered form
// of First, Last, Next and Prior.
#include <optional>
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
  if (mgr.NeedsMasterList()) {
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
  if (mgr.MasterList().Count() > 0 || inQuery) mgr.ResolveByIndex();
  mgr.MergeRecordLists();
  // The index cursor moved over the whole range: the dataset's record is found again by key.
  if (FRecordState != 0) PositionCurrentIndex();
  scope.End();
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
