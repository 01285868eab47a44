// Inserting, editing, posting, cancelling and deleting records, and editing key buffers.
#include <utility>

#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"

using namespace dbconsts;

// Runs before any step that leaves the current record. Links first hear deCheckBrowseMode. An edit
// or insert is then posted if fields were modified and cancelled if not. A key edit is always
// posted, which only returns it to browse. Browse and every other state are left as they are.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Controls write their pending edits first, so FModified already counts them when the choice
      // between Post and Cancel is made.
      UpdateRecord();
      if (FModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

// Raises SNotEditing outside edit, insert and setkey. Otherwise it broadcasts deUpdateRecord so
// that each link's UpdateData writes its pending edit into the fields.
void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(SNotEditing);
  DataEvent(deUpdateRecord);
}

// Opening shared by Insert, Append and AddRecord. The current record is left, a dataset that
// cannot be modified is refused, and the before-insert and before-scroll events fire in that
// order, all before any buffer is touched.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

// Closing shared by Insert and Append, run after the new buffer is prepared and InternalInsert has
// run. If OnNewRecord raises, the dataset is rolled back and the exception rethrown. If the
// rollback raises too, the state is at least forced back to browse.
void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // The new record is given up and the dataset shows what it showed before.
    try {
      UpdateCursorPos();
      FreeFieldBuffers();
      SetState(dsBrowse);
      Resync(0);
    } catch (...) {
      SetState(dsBrowse);
    }
    throw;
  }
  // Values given by OnNewRecord are defaults, not changes: an untouched new record is
  // cancelled rather than posted when the dataset moves on.
  FModified = false;
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  TBookmark current;
  // The bookmark is copied only when the active buffer is on a real record (bfCurrent). The new
  // buffer then carries the bookmark of the record that was active.
  if (FRecordCount > 0 && FBookmarkSize > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
    current.resize(static_cast<size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), current.data());
  }
  const bool wasEmpty = FRecordCount == 0;
  // The scratch buffer takes the active place; with a full ring the last record drops out.
  MoveRingBuffer(FRecordCount, FActiveRecord);
  CursorPosChanged();
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(FActiveRecord)].get();
  InitRecord(buffer);
  // Inserting into an empty dataset flags the only buffer bfBOF. For example, with FRecordCount 0
  // the count becomes 1 and the new record sits in slot 0.
  if (wasEmpty) {
    SetBookmarkFlag(buffer, bfBOF);
  } else if (!current.empty()) {
    SetBookmarkData(buffer, current.data());
  }
  // With a full ring the count stays the same, because one record dropped out of the ring.
  if (FRecordCount < FBufferCount) ++FRecordCount;
  FBOF = false;
  FEOF = false;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // The buffered window is thrown away and rebuilt: the new record goes in slot 0, flagged bfEOF
  // and counted as the only record. GetPriorRecords and InternalLast then run before
  // InternalInsert.
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0].get();
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FActiveRecord = 0;
  FBOF = false;
  FEOF = false;
  GetPriorRecords();
  InternalLast();
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  // Already editing or inserting does nothing. On an empty dataset Edit becomes an Insert.
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  UpdateCursorPos();
  // If InternalEdit raises, OnEditError gets its chance through CheckOperation. Edit mode is
  // entered only after this returns.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  // Calculated fields are refreshed for the active buffer before controls learn of edit mode.
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TDataSet::Post() {
  UpdateRecord();
  // Posting a key edit only ends it. Unlike Cancel, it does not call InternalCancelKey, so the
  // edited key buffer is kept for GotoKey and the like.
  if (FState == dsSetKey) {
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    return;
  }
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  // Required fields are checked inside the same CheckOperation as InternalPost, so a missing value
  // reaches OnPostError just as a storage failure does.
  CheckOperation(
      [this] {
        CheckRequiredFields();
        InternalPost();
      },
      OnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  // Resync(0) reads the window again, so the posted record shows as it was stored.
  Resync(0);
  DoAfterPost();
}

void TDataSet::Cancel() {
  // Cancel does nothing outside edit, insert and setkey.
  switch (FState) {
    case dsEdit:
    case dsInsert:
      DataEvent(deCheckBrowseMode);
      DoBeforeCancel();
      // The cursor is synced to the active record before InternalCancel runs.
      UpdateCursorPos();
      InternalCancel();
      FreeFieldBuffers();
      SetState(dsBrowse);
      Resync(0);
      DoAfterCancel();
      break;
    case dsSetKey:
      InternalCancelKey();
      SetState(dsBrowse);
      DataEvent(deDataSetChange);
      break;
    default:
      break;
  }
}

void TDataSet::Delete() {
  CheckActive();
  // An unposted insert or a key edit is simply cancelled. In edit mode the record being edited is
  // deleted without being cancelled first.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty);
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  AddRecord(values, false);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  AddRecord(values, true);
}

// Values are assigned to fields in field order. Fewer values than fields leave the other fields as
// InitRecord and OnNewRecord set them; more values than fields raise SKeyValueCount. Only an
// insert syncs the cursor first. The append flag goes on to InternalAddRecord.
void TDataSet::AddRecord(const std::vector<Variant>& values, bool append) {
  BeginInsertAppend();
  if (static_cast<int>(values.size()) > FFields.Count())
    DatabaseError(Format(SKeyValueCount, {static_cast<int>(values.size()), FFields.Count()}));
  if (!append) UpdateCursorPos();
  // Controls are disabled for the whole operation and enabled again on both the success and the
  // failure path.
  DisableControls();
  try {
    const int oldRecordCount = FRecordCount;
    MoveRingBuffer(FRecordCount, FActiveRecord);
    if (FRecordCount < FBufferCount) ++FRecordCount;
    CursorPosChanged();
    TRecordBuffer buffer = FBuffers[static_cast<size_t>(FActiveRecord)].get();
    try {
      InitRecord(buffer);
      // Controls never see this record in insert mode: it is stored before they hear.
      FState = dsInsert;
      DoOnNewRecord();
      DoAfterInsert();
      for (size_t i = 0; i < values.size(); ++i)
        FFields[static_cast<int>(i)]->SetAsVariant(values[i]);
      DoBeforePost();
      CheckRequiredFields();
      InternalAddRecord(buffer, append);
    } catch (...) {
      FreeFieldBuffers();
      FState = dsBrowse;
      FModified = false;
      FRecordCount = oldRecordCount;
      // Reverses the earlier MoveRingBuffer. The count is restored first, so the ring is back as
      // it was before the call.
      MoveRingBuffer(FActiveRecord, FRecordCount);
      throw;
    }
    FreeFieldBuffers();
    FState = dsBrowse;
    FModified = false;
    // Again FState is set directly. Resync(0) then shows the stored record in the window.
    Resync(0);
    DoAfterPost();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// SetKey and EditKey differ only in the flag they pass to InternalSetKey. Both first leave the
// current record, then enter dsSetKey.
void TDataSet::SetKey() {
  CheckBrowseMode();
  InternalSetKey(true);
  SetState(dsSetKey);
  DataEvent(deDataSetChange);
}

void TDataSet::EditKey() {
  CheckBrowseMode();
  InternalSetKey(false);
  SetState(dsSetKey);
  DataEvent(deDataSetChange);
}

bool TDataSet::GotoKey() {
  CheckActive();
  // From dsSetKey the key buffer is kept: the state just returns to browse without a post.
  if (FState == dsSetKey) {
    SetState(dsBrowse);
  } else {
    CheckBrowseMode();
  }
  DoBeforeScroll();
  CursorPosChanged();
  const bool found = InternalGotoKey(false);
  // On a miss nothing is read again and AfterScroll does not fire; links only hear
  // deDataSetChange. BeforeScroll has fired either way.
  if (found) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  } else {
    DataEvent(deDataSetChange);
  }
  return found;
}

void TDataSet::GotoNearest() {
  CheckActive();
  if (FState == dsSetKey) {
    SetState(dsBrowse);
  } else {
    CheckBrowseMode();
  }
  DoBeforeScroll();
  CursorPosChanged();
  // The result of InternalGotoKey is ignored. The window is always read again, centred but without
  // rmExact, and AfterScroll always fires.
  InternalGotoKey(true);
  Resync(rmCenter);
  DoAfterScroll();
}
