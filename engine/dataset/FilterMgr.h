// The filter manager of a dataset: computes, once per preparation, the list of record
// addresses that pass the dataset's Filter text (answered from indexes where it can, the
// rest evaluated record by record), and answers the dataset's filtered navigation from that
// list: membership, the passing record nearest to an address, steps, ends, counts and
// record numbers. Every TVorDataSet owns one.
//
// This first form knows no filter text: an active manager lets every record of the
// master list pass (the records of the current index within the dataset's range), which is
// what an empty Filter with an OnFilterRecord handler means. The dataset's record filter
// hook is applied while moving, through the dataset's CheckRecordFilter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/CompoundList.h"
#include "platform/Object.h"
#include "platform/data/DataSetTypes.h"

class TIndexManager;
class TVorDataSet;

class TFilterMgr : public TObject {
 public:
  TFilterMgr();
  ~TFilterMgr() override;
  TFilterMgr(const TFilterMgr&) = delete;
  TFilterMgr& operator=(const TFilterMgr&) = delete;

  bool Active() const { return FActive; }
  // true: Activate; false: Reset.
  void SetActive(bool flag);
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

  // Preparation, driven by the dataset (InternalPrepareFilter): the master list (every
  // record of the current index within the range, with its record number) is filled by
  // the dataset when NeedsMasterList; then ResolveByIndex answers what the indexes can,
  // and MergeRecordLists computes the list of passing records.
  TCompoundList& MasterList() { return FMasterList; }
  bool NeedsMasterList() const;
  void ResolveByIndex();
  void MergeRecordLists();

  // Navigation within the passing records. Addresses of 0 mean none.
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
  int PositionInCurrent(uint32_t address) const;

  bool FActive = false;
  std::string FFilterText;
  TFilterOptions FFilterOptions = 0;
  TVorDataSet* FDataSet = nullptr;
  TIndexManager* FIndexManager = nullptr;
  TCompoundList FMasterList;
  // The addresses that pass the Filter text, in navigation order; valid while FHasCurrent.
  std::vector<uint32_t> FCurrentList;
  bool FHasCurrent = false;
  int32_t FRecordSize = 0;
  int32_t FStartRecNo = 1;
  uint8_t* FFilterBuffer = nullptr;
  bool FInQuery = false;
  bool FSqlNulls = false;
};
