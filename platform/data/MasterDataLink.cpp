/*
 * Keeps the resolved master fields in step with the link and turns master events into the detail's
 * callbacks, only while the detail is active. ActiveChanged, also run on new FieldNames and on
 * layout changes, re-resolves the names, then calls OnMasterChange if the link is active with
 * fields, else OnMasterDisable.
 */
#include "platform/data/MasterDataLink.h"

#include <algorithm>

#include "platform/data/DataSet.h"

void TMasterDataLink::SetFieldNames(const std::string& names) {
  if (names == FFieldNames) return;
  FFieldNames = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      FFields.clear();
      throw;
    }
  }
  if (FDetail == nullptr || !FDetail->Active()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(*this);
  } else if (OnMasterDisable) {
    OnMasterDisable(*this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  // The detail's pending change belongs to the master record being left.
  if (FDetail != nullptr && FDetail->Active()) FDetail->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() {
  ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // Reacts only outside dsSetKey, and only to a null field or a linked one.
  if (DataSource() == nullptr || DataSource()->State() == dsSetKey) return;
  if (FDetail == nullptr || !FDetail->Active() || FFields.empty()) return;
  if (field != nullptr && std::find(FFields.begin(), FFields.end(), field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange(*this);
}
