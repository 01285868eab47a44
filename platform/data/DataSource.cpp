/*
 * Connects datasets to the links that follow them. A TDataSource holds at most one dataset and a
 * list of TDataLink pointers. Events reaching the source's DataEvent go to each link's DataEvent,
 * then to the source's own handlers, while deUpdateState becomes a check of whether the state
 * changed. Each link keeps a window, a first record plus a buffer count, over the dataset's ring,
 * and reads the dataset's FRecordCount and FActiveRecord directly. Adding, removing or resizing a
 * link makes the dataset recompute its buffer count.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  while (!FLinks.empty()) FLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  // The circularity check runs before anything is unhooked. For example, if a detail dataset D
  // takes this source as its master, SetDataSet(D) raises.
  if (dataSet != nullptr && IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink);
  if (FDataSet != nullptr) {
    RemoveFreeNotification(FDataSet);
    FDataSet->RemoveDataSource(this);
  }
  FDataSet = dataSet;
  if (dataSet != nullptr) {
    FreeNotification(dataSet);
    dataSet->AddDataSource(this);
  }
  // deUpdateState goes out on every change of dataset, but links hear it only if the resulting
  // state differs.
  DataEvent(deUpdateState, nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  DataEvent(deUpdateState, nullptr);
}

TDataSetState TDataSource::State() const {
  // A disabled source reports dsInactive, so its links treat it as inactive.
  return FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
  if (AutoEdit && State() == dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  // Bounded, so that a chain that loops without passing this source still ends.
  for (int depth = 0; dataSet != nullptr && depth < 1000; ++depth) {
    TDataSource* master = dataSet->GetDataSource();
    if (master == nullptr) return false;
    if (master == this) return true;
    dataSet = master->DataSet();
  }
  return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  // The dataset is being destroyed, so the pointer is only cleared, without RemoveDataSource.
  if (operation == opRemove && component == FDataSet) {
    FDataSet = nullptr;
    DataEvent(deUpdateState, nullptr);
  }
}

void TDataSource::DataEvent(TDataEvent event, const void* info) {
  // deUpdateState is handled even when the source is disabled, so that disabling reaches links as
  // an inactive state. Every other event is dropped while disabled.
  if (event == deUpdateState) {
    const TDataSetState state = State();
    if (state != FState) {
      FState = state;
      NotifyLinks(deUpdateState, nullptr);
      if (OnStateChange) OnStateChange(*this);
    }
    return;
  }
  if (!FEnabled) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (OnDataChange) OnDataChange(*this, static_cast<TField*>(const_cast<void*>(info)));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyLinks(TDataEvent event, const void* info) {
  // Links are called from a copy because a handler may add or remove links. A link removed
  // meanwhile is skipped, and one added meanwhile is not called.
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->DataEvent(event, info);
}

void TDataSource::AddLink(TDataLink* link) {
  FLinks.push_back(link);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  std::erase(FLinks, link);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

TDataLink::~TDataLink() {
  if (FDataSource != nullptr) FDataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveLink(this);
  FDataSource = source;
  FFirstRecord = 0;
  if (source != nullptr) source->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource != nullptr ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(int count) {
  // Counts below one are raised to one.
  if (count < 1) count = 1;
  if (count == FBufferCount) return;
  FBufferCount = count;
  TDataSet* dataSet = DataSet();
  if (dataSet != nullptr) dataSet->UpdateBufferCount();
  if (FActive) {
    UpdateRange();
    LayoutChanged();
  }
}

int TDataLink::RecordCount() const {
  const TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  // For example, with 10 records, first record 8 and buffer count 5, the window holds 2 records.
  return std::clamp(dataSet->FRecordCount - FFirstRecord, 0, FBufferCount);
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  return dataSet->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int index) {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return;
  const int record = FFirstRecord + index;
  // The upper bound is at least 1, so index 0 is accepted on an empty dataset.
  if (record >= 0 && record < std::max(dataSet->FRecordCount, 1)) dataSet->FActiveRecord = record;
}

bool TDataLink::Edit() {
  if (!ReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // Reports FEditing as the state events raised by the edit have left it.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // FUpdating stops field-change events from coming back to this link while UpdateData writes
  // fields. It is reset even when UpdateData raises.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::DataSetChanged() {
  RecordChanged(nullptr);
}

void TDataLink::DataSetScrolled(int /*distance*/) {
  DataSetChanged();
}

void TDataLink::LayoutChanged() {
  DataSetChanged();
}

void TDataLink::UpdateState() {
  const bool active = FDataSource != nullptr && FDataSource->State() != dsInactive;
  const TDataSetState state = FDataSource != nullptr ? FDataSource->State() : dsInactive;
  const bool editing = active && !ReadOnly && (state == dsEdit || state == dsInsert);
  // ActiveChanged and EditingChanged fire only on a real change; on activation the window is first
  // fitted to the active record.
  if (active != FActive) {
    FActive = active;
    if (active) UpdateRange();
    ActiveChanged();
  }
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::UpdateRange() {
  const TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  const int active = dataSet->FActiveRecord;
  // For example, with active 7, buffer 5 and count 10: min is 3 and max is 5. A first record of 0
  // becomes 3 (window 3 to 7), and 6 becomes 5 (window 5 to 9).
  const int min = std::max(active - FBufferCount + 1, 0);
  const int max = std::min(std::max(dataSet->FRecordCount - FBufferCount, 0), active);
  // std::max keeps the clamp's lower bound from passing its upper bound.
  FFirstRecord = std::clamp(FFirstRecord, min, std::max(min, max));
}

void TDataLink::DataEvent(TDataEvent event, const void* info) {
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating && FActive) RecordChanged(static_cast<TField*>(const_cast<void*>(info)));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      if (!FActive) break;
      // The window first moves by the distance the ring moved. UpdateRange may then pull it back
      // to contain the active record, and DataSetScrolled receives only that correction.
      if (event == deDataSetScroll && info != nullptr)
        FFirstRecord += *static_cast<const int*>(info);
      const int shifted = FFirstRecord;
      UpdateRange();
      if (event == deDataSetScroll) {
        DataSetScrolled(FFirstRecord - shifted);
      } else if (event == deLayoutChange) {
        LayoutChanged();
      } else {
        DataSetChanged();
      }
      break;
    }
    case deUpdateRecord:
      if (FActive) UpdateRecord();
      break;
    case deUpdateState:
      UpdateState();
      break;
    case deCheckBrowseMode:
      if (FActive) CheckBrowseMode();
      break;
    case deFocusControl:
      if (FActive) FocusControl(static_cast<TField*>(const_cast<void*>(info)));
      break;
    default:
      break;
  }
}
