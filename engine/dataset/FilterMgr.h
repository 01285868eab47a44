// The filter manager of a dataset: computes, once per preparation, the list of record
// addresses that pass the dataset's Filter text, and answers the dataset's filtered
// navigation from that list: membership, the passing record nearest to an address, steps,
// ends, counts and record numbers. Every TVorDataSet owns one.
//
// Preparation (driven by TVorDataSet::InternalPrepareFilter, inside one read bracket):
// Activate parses the text and builds the resolution tree (ExprTree.h); the dataset fills
// the master list (every record of the current index within its range, with its record
// number) when NeedsMasterList; ResolveByIndex collects what the indexes answer
// (FilterIndexAnswer.h); MergeRecordLists combines those answers and evaluates the filter
// only for the records they leave undecided, reading them in address order.
//
// Invariants:
// - The current list holds the records of the range that pass the Filter text: outside an
//   SQL statement in the order of the current index, inside one in address order. It is
//   exactly what evaluating every record of the range would give.
// - The dataset's record filter hook (OnFilterRecord) is asked only while moving and
//   counting, never while preparing.
// - Without a current list (a preparation that failed before evaluating) navigation fails
//   with the assertion "Filter allocation error. Current Filter has not been assigned".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/ExprTree.h"
#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/PreparedFilters.h"
#include "engine/storage/CompoundList.h"
#include "platform/Object.h"
#include "platform/data/DataSetTypes.h"

class TDataSetFilterFields;
class TFilterIndexAnswer;
class TIndexManager;
class TVorDataSet;
class TVorExprParser;

class TFilterMgr : public TObject {
 public:
  TFilterMgr();
  ~TFilterMgr() override;
  TFilterMgr(const TFilterMgr&) = delete;
  TFilterMgr& operator=(const TFilterMgr&) = delete;

  bool Active() const { return FActive; }
  // true: Activate; false: Reset.
  void SetActive(bool flag);
  // Parses the filter text ("1=1" when empty) and builds the resolution tree. A failure
  // leaves the manager inactive.
  void Activate();
  void Reset();
  void Rebuild(bool emptyStore);

  void SetDataSet(TVorDataSet* dataSet) { FDataSet = dataSet; }
  TVorDataSet* DataSet() const { return FDataSet; }
  const std::string& FilterText() const { return FFilterText; }
  void SetFilterText(const std::string& text) { FFilterText = text; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptions(TFilterOptions options) { FFilterOptions = options; }
  void SetIndexManager(TIndexManager* manager) { FIndexManager = manager; }
  void SetFilterBuffer(uint8_t* buffer) { FFilterBuffer = buffer; }
  // 8581 while Active.
  void SetRecordSize(int32_t size);
  int32_t StartRecNo() const { return FStartRecNo; }
  void SetStartRecNo(int32_t recNo) { FStartRecNo = recNo; }
  bool SqlNulls() const { return FSqlNulls; }
  void SetSqlNulls(bool flag) { FSqlNulls = flag; }
  bool InQuery() const { return FInQuery; }
  // false also empties the store of prepared filters.
  void SetInQuery(bool flag);
  // Whether the dataset has a range: its records are then the master list's.
  void SetRangeActive(bool flag) { FRangeActive = flag; }
  // The dataset did not list its records: the master list is made of the passing records
  // alone, placed in the current index one by one, which costs far less than listing the
  // index when the indexes answer for few records. Only for a preparation without range
  // and outside a statement whose answer does not refer to every record.
  void SetSparseMaster(bool flag) { FSparseMaster = flag; }
  bool SparseMaster() const { return FSparseMaster; }
  // Placing a record costs a record read and a search, listing one an entry of a leaf:
  // beyond one passing record in this many of the index, the whole index is listed.
  int64_t PlacedPerListed() const { return FPlacedPerListed; }
  void SetPlacedPerListed(int64_t ratio) { FPlacedPerListed = ratio; }

  // ---- Preparation ----
  TCompoundList& MasterList() { return FMasterList; }
  // Whether the dataset must fill the master list: always outside an SQL statement, and
  // inside one when a range narrows the records or the answer refers to all of them.
  bool NeedsMasterList() const;
  void ResolveByIndex();
  void MergeRecordLists();

  const TExprTree& Tree() const { return FTree; }
  // Records read and evaluated by preparations since the manager was created.
  int64_t RecordsEvaluated() const { return FRecordsEvaluated; }

  // ---- Navigation within the passing records; addresses of 0 mean none ----
  uint32_t InternalFindNearestRecAddr(uint32_t address, int mode);
  uint32_t MoveRecAddr(uint32_t address, int count);
  uint32_t EndRecAddr(bool first);
  bool IsInFilter(uint32_t address);
  int32_t FilteredCount();
  int32_t RecNoOfAddr(uint32_t address) const;

 private:
  // Whether the address passes the dataset's record filter hook.
  bool Passes(uint32_t address);
  void CheckCurrentList() const;
  const std::vector<uint32_t>& Current() const { return FCurrentList->RecordList; }
  // The position of the address in the master list, or -1.
  int MasterPosition(uint32_t address) const;
  // The position of the address in the current list, or -1.
  int CurrentPosition(uint32_t address) const;
  // The first passing entry from position i on, walking by step; 0 when none.
  uint32_t WalkCurrent(int i, int step);
  TFilterValue FieldValue(int fieldIndex) const;
  void IndexMasterList();

  TExprTree FTree;
  std::unique_ptr<TDataSetFilterFields> FFields;
  std::unique_ptr<TVorExprParser> FParser;
  std::unique_ptr<TFilterIndexAnswer> FAnswer;
  TFieldTypeMap FFieldMap = IdentityFieldTypeMap();
  bool FActive = false;
  std::string FFilterText;
  TFilterOptions FFilterOptions = 0;
  TVorDataSet* FDataSet = nullptr;
  TIndexManager* FIndexManager = nullptr;
  // (address, record number) of every record of the range (of every passing record when
  // sparse), in the current index's order.
  TCompoundList FMasterList;
  // The master list's addresses ascending, with their positions in it.
  std::vector<uint32_t> FMasterAddresses;
  std::vector<int32_t> FMasterPositions;
  TPreparedFilters FStore;
  std::vector<uint32_t> FCandidateList;
  // In the store; nullptr until a preparation has computed it.
  TPreparedFilter* FCurrentList = nullptr;
  // Outside a statement: the master positions of the current list's entries, ascending.
  std::vector<int32_t> FCurrentMasterPositions;
  int32_t FRecordSize = 0;
  int32_t FStartRecNo = 1;
  uint8_t* FFilterBuffer = nullptr;
  bool FInQuery = false;
  bool FSqlNulls = false;
  bool FRangeActive = false;
  bool FSparseMaster = false;
  int64_t FPlacedPerListed = 256;
  int64_t FRecordsEvaluated = 0;
};
