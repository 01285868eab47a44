/*
 * Keeps one filter on a dataset. Activate parses the text into a parser tree and an index-answer
 * tree, and MergeRecordLists turns them into the current list of addresses kept in FStore. The
 * navigation methods then move within that list. Outside a query the list follows the master
 * list's order, reached through FMasterAddresses and FMasterPositions sorted by address; in a
 * query the addresses themselves are searched. Passes applies the dataset's record filter at
 * navigation time, so a listed record can still be skipped.
 */
#include "engine/dataset/FilterMgr.h"

#include <algorithm>

#include "engine/dataset/DataSetFilterFields.h"
#include "engine/dataset/FilterIndexAnswer.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorExprParser.h"
#include "engine/index/FindMode.h"
#include "engine/storage/VorErrors.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorFilterUnit";
constexpr const char* NearestContext = "TFilterMgr.InternalFindNearestRecAddr";
// The text of a filter that lets every record pass (an OnFilterRecord handler alone).
constexpr const char* EveryRecord = "1=1";
// Below this many entries IndexMasterList uses std::sort; from 16,384 on it uses two counting
// passes.
constexpr size_t CountingSortFrom = 1 << 14;

}  // namespace

TFilterMgr::TFilterMgr() = default;

TFilterMgr::~TFilterMgr() {
  Reset();
}

void TFilterMgr::SetActive(bool flag) {
  if (flag) {
    Activate();
  } else {
    Reset();
  }
}

void TFilterMgr::Activate() {
  // Starts from a cleared state; a failure while building resets again and rethrows, so FActive is
  // set only after every part is built.
  Reset();
  VOR_ASSERT(FDataSet != nullptr, "Filter dataset not assigned", Unit);
  try {
    FFields = std::make_unique<TDataSetFilterFields>(*FDataSet);
    // An empty filter text is parsed as EveryRecord, which every record passes.
    FParser = std::make_unique<TVorExprParser>(*FFields, FFieldMap, FFilterOptions,
                                               FFilterText.empty() ? EveryRecord : FFilterText);
    FParser->SetCompareFunc(FDataSet->SortFunction());
    // The parser reads field values from FFilterBuffer, which MergeRecordLists loads with each
    // candidate before evaluating it.
    FParser->SetFieldValueFunc([this](int fieldIndex) { return FieldValue(fieldIndex); });
    FParser->SetSqlNulls(FSqlNulls);
    FParser->BuildNodeTree();
    FAnswer = std::make_unique<TFilterIndexAnswer>(*FDataSet);
    FTree.Build(*FParser, *FAnswer, FFilterOptions, FSqlNulls);
    FTree.MarkTree();
  } catch (...) {
    Reset();
    throw;
  }
  VOR_ASSERT(FRecordSize >= 1, "Filter record size not set", Unit);
  VOR_ASSERT(FFilterBuffer != nullptr, "Filter buffer not assigned", Unit);
  FActive = true;
}

void TFilterMgr::Reset() {
  FParser.reset();
  FAnswer.reset();
  FTree.Clear();
  FMasterList.Clear();
  FMasterAddresses.clear();
  FMasterPositions.clear();
  FCurrentList = nullptr;
  FCurrentMasterPositions.clear();
  FCandidateList.clear();
  FStore.Clear();
  FActive = false;
}

void TFilterMgr::Rebuild(bool emptyStore) {
  Reset();
  Activate();
  if (emptyStore) FStore.Clear();
}

void TFilterMgr::SetRecordSize(int32_t size) {
  if (FActive) {
    // The record size cannot change on an active filter; the call raises error 8581.
    RaiseDatabaseError(8581, NearestContext, "Cannot perform this operation on an active filter");
  }
  FRecordSize = size;
}

void TFilterMgr::SetInQuery(bool flag) {
  FInQuery = flag;
  // Leaving a query drops every stored list.
  if (!flag) FStore.Clear();
}

TFilterValue TFilterMgr::FieldValue(int fieldIndex) const {
  return FFields->ValueIn(FFilterBuffer, fieldIndex);
}

// ---- preparation ----

bool TFilterMgr::NeedsMasterList() const {
  return !FInQuery || FRangeActive || FTree.NeedsUniverse();
}

void TFilterMgr::ResolveByIndex() {
  // Does nothing when inactive or when the root cannot use an index.
  if (!FActive || FTree.RootLevel() == olNone) return;
  FTree.ResolveByIndex(*FAnswer);
}

void TFilterMgr::IndexMasterList() {
  // (address, position) pairs ordered by address: two counting passes over 16 bits each,
  // since a preparation does this for every record of the range.
  const size_t count = FMasterList.Keys.size();
  std::vector<uint64_t> pairs(count), sorted(count);
  // Address in the high 32 bits, master position in the low ones: address 7 at position 3 gives
  // 0x0000000700000003. Ordering the pairs therefore orders by address, then position.
  for (size_t i = 0; i < count; ++i) pairs[i] = uint64_t{FMasterList.Keys[i]} << 32 | i;
  // The counting passes clear 2 x 65,537 counters: a short list is sorted outright.
  if (count < CountingSortFrom) std::sort(pairs.begin(), pairs.end());
  // Low digit first, bits 32-47 then 48-63; each pass is stable and positions start ascending, so
  // equal addresses keep their positions in order without a pass over the low bits.
  for (int shift = 32; shift < 64 && count >= CountingSortFrom; shift += 16) {
    std::vector<size_t> start(65537, 0);
    // start[d + 1] counts digit d; the running sum then makes start[d] the first slot for digit d.
    for (uint64_t p : pairs) ++start[((p >> shift) & 0xFFFF) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (uint64_t p : pairs) sorted[start[(p >> shift) & 0xFFFF]++] = p;
    pairs.swap(sorted);
  }
  FMasterAddresses.resize(count);
  FMasterPositions.resize(count);
  for (size_t i = 0; i < count; ++i) {
    FMasterAddresses[i] = static_cast<uint32_t>(pairs[i] >> 32);
    FMasterPositions[i] = static_cast<int32_t>(pairs[i] & 0xFFFFFFFF);
  }
}

void TFilterMgr::MergeRecordLists() {
  VOR_ASSERT(FActive && FParser != nullptr, "Filter is not active", Unit);
  FCandidateList.clear();
  FCurrentMasterPositions.clear();
  // A failure from here on leaves an empty list rather than none.
  FCurrentList = &FStore.Add(FFilterText, FFilterOptions);
  IndexMasterList();
  // Index answers are cut to the master addresses only when the master list is needed and not
  // sparse.
  const bool withinMaster = NeedsMasterList() && !FSparseMaster;
  const TOptimizationLevel level = FTree.RootLevel();
  std::vector<uint32_t> passing;
  // olNone reads and evaluates every master address, olFull takes the index answer as the result,
  // and any other level only narrows which records are read.
  if (level == olNone) {
    FCandidateList = FMasterAddresses;
  } else {
    FTree.InternalCombineRecordLists(FMasterAddresses);
    const TFilterRecordSet& answer = FTree.Root().RecordList;
    std::vector<uint32_t> answered =
        withinMaster ? Restrict(answer, FMasterAddresses) : answer.Addresses;
    if (level == olFull) {
      passing = std::move(answered);
    } else {
      FCandidateList = std::move(answered);
    }
  }
  // Candidates are ascending: the records are read in address order.
  const auto recordSize = static_cast<size_t>(FDataSet->RecordMgr().RecordSize());
  for (uint32_t address : FCandidateList) {
    FDataSet->RecordMgr().ReadRecord(address, {FFilterBuffer, recordSize}, false);
    ++FRecordsEvaluated;
    // Each candidate is read into FFilterBuffer for the parser's field callback, and counted in
    // FRecordsEvaluated.
    if (FParser->EvaluateTree()) passing.push_back(address);
  }
  std::vector<uint32_t>& current = FCurrentList->RecordList;
  if (FInQuery) {
    // Kept in the order found; CurrentPosition searches this list by binary search, so it must be
    // ascending.
    current = std::move(passing);
    return;
  }
  // Outside a statement the records follow the current index.
  if (FSparseMaster) {
    // With a sparse master the master list is rebuilt from the passing records in the current
    // index, then re-indexed.
    FDataSet->ListInCurrentIndex(passing, FMasterList);
    IndexMasterList();
  }
  FCurrentMasterPositions.reserve(passing.size());
  for (uint32_t address : passing) {
    const int position = MasterPosition(address);
    if (position >= 0) FCurrentMasterPositions.push_back(position);
  }
  // Sorting master positions puts the list in master order; FCurrentMasterPositions stays sorted
  // for the binary searches that follow.
  std::sort(FCurrentMasterPositions.begin(), FCurrentMasterPositions.end());
  current.reserve(FCurrentMasterPositions.size());
  for (int32_t position : FCurrentMasterPositions) {
    current.push_back(FMasterList.Keys[static_cast<size_t>(position)]);
  }
}

// ---- navigation ----

void TFilterMgr::CheckCurrentList() const {
  VOR_ASSERT(FCurrentList != nullptr,
             "Filter allocation error. Current Filter has not been assigned", Unit);
}

bool TFilterMgr::Passes(uint32_t address) {
  // With no dataset or no record filter every listed record passes; otherwise the dataset's record
  // filter decides at navigation time.
  return FDataSet == nullptr || !FDataSet->HasRecordFilter() ||
         FDataSet->CheckRecordFilter(address);
}

int TFilterMgr::MasterPosition(uint32_t address) const {
  auto it = std::lower_bound(FMasterAddresses.begin(), FMasterAddresses.end(), address);
  if (it == FMasterAddresses.end() || *it != address) return -1;
  // With repeated addresses, lower_bound finds the first pair, which has the lowest position.
  return FMasterPositions[static_cast<size_t>(it - FMasterAddresses.begin())];
}

// Index in the current list or -1: in a query by binary search over the addresses, otherwise by
// the master position searched in FCurrentMasterPositions.
int TFilterMgr::CurrentPosition(uint32_t address) const {
  const std::vector<uint32_t>& current = Current();
  if (FInQuery) {
    auto it = std::lower_bound(current.begin(), current.end(), address);
    return it != current.end() && *it == address ? static_cast<int>(it - current.begin()) : -1;
  }
  const int master = MasterPosition(address);
  if (master < 0) return -1;
  auto it =
      std::lower_bound(FCurrentMasterPositions.begin(), FCurrentMasterPositions.end(), master);
  if (it == FCurrentMasterPositions.end() || *it != master) return -1;
  return static_cast<int>(it - FCurrentMasterPositions.begin());
}

uint32_t TFilterMgr::WalkCurrent(int i, int step) {
  const std::vector<uint32_t>& current = Current();
  for (; i >= 0 && i < static_cast<int>(current.size()); i += step) {
    if (Passes(current[static_cast<size_t>(i)])) return current[static_cast<size_t>(i)];
  }
  // 0 means no record: the walk skips records that do not pass, and running off either end gives
  // 0.
  return 0;
}

uint32_t TFilterMgr::InternalFindNearestRecAddr(uint32_t address, int mode) {
  CheckCurrentList();
  if (address == 0 || Current().empty()) return 0;
  if (FInQuery) {
    if (CurrentPosition(address) < 0) return 0;
    const bool passes = Passes(address);
    // In a query only the address itself can be returned. The at-or and nearest modes return it
    // when it passes; below, above, and those modes on a record that does not pass, raise error
    // 8581.
    switch (mode) {
      case fmAtOrBelow:
      case fmAtOrAbove:
      case fmNearest:
        if (passes) return address;
        [[fallthrough]];
      case fmBelow:
      case fmAbove:
        RaiseDatabaseError(8581, NearestContext, "Error in filter find nearest in active query");
      default:
        return passes ? address : 0;
    }
  }
  int master = MasterPosition(address);
  if (master < 0 && FSparseMaster) {
    // A record that does not pass lies between the passing ones by its record number.
    const int64_t recNo = FDataSet->RecNoInCurrentIndex(address);
    if (recNo <= 0) return 0;
    const auto at = std::lower_bound(FMasterList.Values.begin(), FMasterList.Values.end(),
                                     static_cast<uint32_t>(recNo));
    // Example: master record numbers 2, 5, 9 and recNo 6 give position 2. With
    // FCurrentMasterPositions 0, 2, i is 1, so below walks back from entry 0 and above forward
    // from entry 1.
    const auto position = static_cast<int>(at - FMasterList.Values.begin());
    // Between two master entries: below the one at position and above the one before it.
    const auto it =
        std::lower_bound(FCurrentMasterPositions.begin(), FCurrentMasterPositions.end(), position);
    const int i = static_cast<int>(it - FCurrentMasterPositions.begin());
    switch (mode) {
      case fmBelow:
      case fmAtOrBelow:
        return WalkCurrent(i - 1, -1);
      case fmAtOrAbove:
      case fmAbove:
        return WalkCurrent(i, 1);
      case fmNearest: {
        const uint32_t next = WalkCurrent(i, 1);
        return next != 0 ? next : WalkCurrent(i - 1, -1);
      }
      default:
        return 0;
    }
  }
  if (master < 0) return 0;
  // i: the first entry of the current list at or after the address in the master list.
  const auto it =
      std::lower_bound(FCurrentMasterPositions.begin(), FCurrentMasterPositions.end(), master);
  const int i = static_cast<int>(it - FCurrentMasterPositions.begin());
  // listed: the address itself sits at entry i of the current list.
  const bool listed = it != FCurrentMasterPositions.end() && *it == master;
  switch (mode) {
    case fmBelow:
      return WalkCurrent(i - 1, -1);
    case fmAtOrBelow:
      if (listed && Passes(address)) return address;
      return WalkCurrent(i - 1, -1);
    case fmAtOrAbove:
      return WalkCurrent(i, 1);
    case fmAbove:
      // Above skips the address's own entry when listed; AtOrAbove starts there, and WalkCurrent
      // returns it if it passes.
      return WalkCurrent(listed ? i + 1 : i, 1);
    case fmNearest: {
      const uint32_t next = WalkCurrent(i, 1);
      // Prefers the first passing record at or after the address, then the last one before it.
      return next != 0 ? next : WalkCurrent(i - 1, -1);
    }
    default:
      return listed && Passes(address) ? address : 0;
  }
}

uint32_t TFilterMgr::MoveRecAddr(uint32_t address, int count) {
  CheckCurrentList();
  int p = CurrentPosition(address);
  if (p < 0) return 0;
  const std::vector<uint32_t>& current = Current();
  const int size = static_cast<int>(current.size());
  if (FDataSet == nullptr || !FDataSet->HasRecordFilter()) {
    // Plain index arithmetic in 64 bits, so p + count cannot overflow; a target outside the list
    // gives 0.
    const int64_t target = int64_t{p} + count;
    return target >= 0 && target < size ? current[static_cast<size_t>(target)] : 0;
  }
  const int step = count < 0 ? -1 : 1;
  // Negated in 64 bits so INT_MIN stays positive. Only passing records count, so count 2 over one
  // failing record moves three entries; count 0 returns the address's own entry.
  int64_t remaining = count < 0 ? -int64_t{count} : count;
  while (remaining > 0) {
    p += step;
    if (p < 0 || p >= size) return 0;
    if (Passes(current[static_cast<size_t>(p)])) --remaining;
  }
  return current[static_cast<size_t>(p)];
}

uint32_t TFilterMgr::EndRecAddr(bool first) {
  CheckCurrentList();
  const int size = static_cast<int>(Current().size());
  // For an empty list both walks start out of range and give 0.
  return first ? WalkCurrent(0, 1) : WalkCurrent(size - 1, -1);
}

bool TFilterMgr::IsInFilter(uint32_t address) {
  if (!FActive) return false;
  CheckCurrentList();
  return CurrentPosition(address) >= 0 && Passes(address);
}

int32_t TFilterMgr::FilteredCount() {
  if (!FActive) return 0;
  CheckCurrentList();
  const std::vector<uint32_t>& current = Current();
  if (FDataSet == nullptr || !FDataSet->HasRecordFilter()) {
    return static_cast<int32_t>(current.size());
  }
  int32_t count = 0;
  // With a record filter each listed record is checked in turn.
  for (uint32_t address : current) count += Passes(address) ? 1 : 0;
  return count;
}

int32_t TFilterMgr::RecNoOfAddr(uint32_t address) const {
  // In a query the address itself serves as the record number; otherwise it is the number stored
  // with the address in the master list, or 0 when the address is absent.
  if (FInQuery) return static_cast<int32_t>(address);
  const int position = MasterPosition(address);
  return position < 0 ? 0 : static_cast<int32_t>(FMasterList.Values[static_cast<size_t>(position)]);
}
