// TVorBaseTable: buffers, opening and closing, fetching, bookmarks, editing and table-level
// operations. Field values, filters, locate and key buffers are in VorBaseTableFields.cpp.
#include "engine/dataset/VorBaseTable.h"

#include <cstring>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataBaseSecurity.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"
#include "platform/data/DbConsts.h"
#include "platform/data/Field.h"

using namespace basetable;

TVorBaseTable::TVorBaseTable(TComponent* owner) : TVorDataSet(owner), FIndexDefs(this) {}

TVorBaseTable::~TVorBaseTable() {
  // Any exception from Close is swallowed here, so destroying a table never throws, even when the
  // engine refuses the close.
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; closing gives every lock back on its way.
  }
}

// ---- Properties ----

void TVorBaseTable::SetDataBase(TVorDataBase* dataBase) {
  // The connection may only change while the dataset is closed.
  CheckDataSetClosed();
  TVorDataBase* old = DataBase();
  // The removal notice moves from the previous connection to the new one, so Notification hears
  // when the current connection is removed; a connection that is set again is not unregistered
  // first.
  if (old != nullptr && old != dataBase) RemoveFreeNotification(old);
  TVorDataSet::SetDataBase(dataBase);
  if (dataBase != nullptr) FreeNotification(dataBase);
}

void TVorBaseTable::Notification(TComponent* component, TOperation operation) {
  // Only the removal of this table's own connection closes it; close errors are swallowed, and
  // every notification still reaches the base class.
  if (operation == opRemove && component != nullptr &&
      component == static_cast<TComponent*>(DataBase())) {
    // The connection is being destroyed: it has closed its datasets already.
    try {
      if (Active()) Close();
    } catch (...) {
    }
  }
  TVorDataSet::Notification(component, operation);
}

void TVorBaseTable::SetIndexDefs(const TIndexDefs& value) {
  FIndexDefs.Assign(value);
}

// ---- Buffers ----

TRecordBufferPtr TVorBaseTable::AllocRecordBuffer() {
  // The buffer is sized by FBufferSize, which InternalOpen computes. The trailing () zero-fills
  // it, so edit status and bookmark flag start at zero.
  return TRecordBufferPtr(new uint8_t[static_cast<size_t>(FBufferSize)]());
}

void TVorBaseTable::FreeRecordBuffer(TRecordBufferPtr& buffer) {
  buffer.reset();
}

// Only the engine part of a record is counted, not the calculated fields or the info area behind
// it.
int TVorBaseTable::GetRecordSize() {
  CheckActive();
  return FEngineBufferSize;
}

bool TVorBaseTable::GetCurrentRecord(TRecordBuffer buffer) {
  if (IsEmpty() || ActiveBuffer() == nullptr) return false;
  // The whole buffer is copied, with the calculated fields and the info area.
  std::memcpy(buffer, ActiveBuffer(), static_cast<size_t>(FBufferSize));
  return true;
}

void TVorBaseTable::ClearCalcFields(TRecordBuffer buffer) {
  // Only the calculated-field area, starting at FCalcFieldsOffset, is cleared; the engine record
  // stays untouched.
  std::memset(buffer + FCalcFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

uint8_t TVorBaseTable::EditStatus(TRecordBuffer buffer) const {
  return Info(buffer)[InfoEditStatus];
}

void TVorBaseTable::SetEditStatus(TRecordBuffer buffer, TEditStatus status) {
  Info(buffer)[InfoEditStatus] = status;
}

// The address comes from the buffer's trailer. Zero means the buffer holds no stored record, and
// InternalSetToRecord relies on that.
uint32_t TVorBaseTable::BufferAddress(const uint8_t* buffer) const {
  return GetTrailerAddress(buffer);
}

void TVorBaseTable::FreeFrameworkBuffers() {
  // Called on close and when an open fails; the buffers are sized again on the next open.
  FKeyBuffer.clear();
  FFilterBuffer.clear();
  FSpareBuffer.clear();
}

// ---- Opening and closing ----

void TVorBaseTable::InternalOpen() {
  // Without a connection the open fails with 10112. A closed connection is opened first.
  if (DataBase() == nullptr) RaiseDatabaseError(10112, "TVorBaseTable.InternalOpen", "", this);
  if (!DataBase()->Connected()) DataBase()->Open();
  FOpenedByInternalOpen = true;
  DataSetOpen();
  try {
    FIsOpen = true;
    FPendingMove = pmFirst;
    InitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    for (int i = 0; i < FieldCount(); ++i) {
      TField* field = Fields()[i];
      if (field->FieldKind() != fkData) continue;
      // Each data field's engine privileges are checked. Without the read bit the field is hidden.
      // Without both insert and update it becomes read-only.
      const uint32_t mask = TableDef().InternalFields().Items(EngineField(field)).Privileges();
      if ((mask & vorpriv::ReadDataBit) == 0) field->Visible = false;
      // A field may still be given a value on insert without the right to update it.
      if (!field->ReadOnly && (mask & (vorpriv::InsertDataBit | vorpriv::UpdateDataBit)) == 0) {
        field->ReadOnly = true;
      }
    }
    SetBookmarkSize(dsbuf::BookmarkSize);
    // Buffer layout example: RecBufSize 100 and CalcFieldsSize 8 give the engine record in bytes 0
    // to 99, one spare byte at 100, calculated fields at 101 to 108, and the info area from 109,
    // for a total of 109 + InfoSize.
    FEngineBufferSize = RecBufSize();
    FCalcFieldsOffset = FEngineBufferSize + 1;
    FInfoOffset = FCalcFieldsOffset + CalcFieldsSize();
    FBufferSize = FInfoOffset + InfoSize;
    FFilterBuffer.assign(static_cast<size_t>(FBufferSize), 0);
    FKeyBuffer.assign(static_cast<size_t>(FBufferSize), 0);
    FSpareBuffer.assign(static_cast<size_t>(FBufferSize), 0);
    // Filter and open preparation are deferred to the first GetRecord, through RunPreparation.
    FPreparePending = true;
    UpdateIndexDefs();
    InstallRecordFilter();
  } catch (...) {
    // This undoes what the open did, in reverse order, and swallows errors from the undo steps.
    // The flags and buffers are reset and the original error is rethrown.
    try {
      BindFields(false);
      if (DefaultFields()) DestroyFields();
      CloseDataSet();
    } catch (...) {
    }
    FIsOpen = false;
    FOpenedByInternalOpen = false;
    FreeFrameworkBuffers();
    throw;
  }
}

void TVorBaseTable::InternalClose() {
  // Fields are unbound before they are destroyed, and the edit lock is given back before the
  // engine dataset closes.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  ReleaseEditLock();
  CloseDataSet();
  FIsOpen = false;
  FOpenedByInternalOpen = false;
  FKeyMode = kmNone;
  FPendingMove = pmNone;
  FreeFrameworkBuffers();
}

bool TVorBaseTable::IsCursorOpen() {
  return FIsOpen;
}

void TVorBaseTable::InternalInitFieldDefs() {
  // With no connection the existing field definitions are left unchanged.
  if (DataBase() == nullptr) return;
  WithDefinitionRead([this] {
    FieldDefs().Clear();
    const int count = TableDef().InternalFields().Count();
    for (int i = 0; i < count; ++i) GetFieldDefFromField(i, FieldDefs());
  });
}

void TVorBaseTable::WithDefinitionRead(const std::function<void()>& read) {
  // An already opened table is read directly. Otherwise the dataset is opened read-only just for
  // the read. The read-only flag is restored afterwards. The connection is closed only if it was
  // opened here, and that holds on failure too.
  if (Opened()) {
    read();
    return;
  }
  const bool connected = DataBase()->Connected();
  if (!connected) DataBase()->Open();
  const bool readOnly = ReadOnly();
  try {
    SetReadOnly(true);
    DataSetOpen();
    read();
  } catch (...) {
    try {
      CloseDataSet();
    } catch (...) {
    }
    SetReadOnly(readOnly);
    try {
      if (!connected) DataBase()->Close();
    } catch (...) {
    }
    throw;
  }
  CloseDataSet();
  SetReadOnly(readOnly);
  if (!connected) DataBase()->Close();
}

// ---- Fetching ----

void TVorBaseTable::RunPreparation() {
  // The preparation runs once per open, because InternalOpen sets the flag and this method clears
  // it.
  if (!FPreparePending) return;
  if (Filtered()) PrepareFilter();
  PrepareOpen();
  FPreparePending = false;
}

TGetResult TVorBaseTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  RunPreparation();
  TGetResult result = grError;
  switch (mode) {
    case gmCurrent: {
      bool found = false;
      // A pending First or Last is carried out now. pmHolding takes the engine's current record as
      // it is. Any other state looks the record up by key in the current index.
      switch (FPendingMove) {
        case pmHolding:
          found = true;
          break;
        case pmFirst:
          found = DataSetFirst();
          break;
        case pmLast:
          found = DataSetLast();
          break;
        default:
          found = FindKeyInRange(fmExact, CurrentIndexName());
          break;
      }
      result = found ? grOK : grError;
      break;
    }
    case gmNext:
      // Right after First, the first gmNext call yields the first record itself, not the second.
      result = (FPendingMove == pmFirst ? DataSetFirst() : DataSetNext()) ? grOK : grEOF;
      break;
    case gmPrior:
      result = (FPendingMove == pmLast ? DataSetLast() : DataSetPrior()) ? grOK : grBOF;
      break;
  }
  // The pending move is cleared whatever the outcome, and the engine record is copied even on
  // failure. Only grError with doCheck raises 8709; EOF and BOF are returned quietly.
  FPendingMove = pmNone;
  std::memcpy(buffer, RecBuf(), static_cast<size_t>(FEngineBufferSize));
  if (result == grOK) {
    GetCalcFields(buffer);
    SetEditStatus(buffer, esNone);
    Info(buffer)[InfoBookmarkFlag] = bfCurrent;
  } else if (result == grError && doCheck) {
    RaiseDatabaseError(8709, "TVorBaseTable.GetRecord", TableName(), this);
  }
  return result;
}

TBookmarkFlag TVorBaseTable::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(Info(buffer)[InfoBookmarkFlag]);
}

void TVorBaseTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  Info(buffer)[InfoBookmarkFlag] = flag;
}

int TVorBaseTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // The result is only 0 or 1, never negative: it tells equal from unequal, not order. Two empty
  // bookmarks are equal, and one empty bookmark is unequal to any other.
  if (a.empty() && b.empty()) return 0;
  if (a.empty() || b.empty()) return 1;
  return a == b ? 0 : 1;
}

void TVorBaseTable::InternalGotoBookmark(const void* bookmark) {
  const char* context = "TVorBaseTable.InternalGotoBookmark";
  CheckDataSetOpen();
  if (bookmark == nullptr) return;
  TBookmark data(static_cast<const uint8_t*>(bookmark),
                 static_cast<const uint8_t*>(bookmark) + dsbuf::BookmarkSize);
  // Only the record the bookmark was taken on will do: a deleted record's neighbour, or a
  // new record in its slot, is another record.
  if (!BookmarkValid(data)) RaiseDatabaseError(10021, context, TableName(), this);
  uint32_t address = 0;
  // The first four bytes of the bookmark hold the engine record address.
  std::memcpy(&address, data.data(), sizeof address);
  bool positioned = false;
  try {
    positioned = SetToRecord(address, nullptr, true, false);
  } catch (const std::exception&) {
    // A std::exception from the engine becomes 10021 like a failed positioning. Other exception
    // types pass through.
    positioned = false;
  }
  if (!positioned) RaiseDatabaseError(10021, context, TableName(), this);
}

void TVorBaseTable::InternalSetToRecord(TRecordBuffer buffer) {
  const uint32_t address = BufferAddress(buffer);
  // A buffer without a stored record is ignored. The engine is repositioned only in the dsInactive
  // or dsBrowse state.
  if (address == 0) return;
  const bool reposition = State() == dsInactive || State() == dsBrowse;
  SetToRecord(address, buffer, reposition, false);
}

void TVorBaseTable::InternalFirst() {
  // The move is only recorded here; GetRecord carries it out.
  FPendingMove = pmFirst;
}

void TVorBaseTable::InternalLast() {
  FPendingMove = pmLast;
}

void TVorBaseTable::ResyncToEngineRecord(TResyncMode mode) {
  // pmHolding makes the Resync's gmCurrent fetch keep the record the engine already sits on.
  FPendingMove = pmHolding;
  Resync(mode);
}

// ---- Editing ----

void TVorBaseTable::ReleaseEditLock() noexcept {
  // The address is cleared before unlocking, so a second call or a failed unlock never unlocks the
  // same record twice.
  const uint32_t address = FEditLockAddress;
  FEditLockAddress = 0;
  if (address == 0 || DataBase() == nullptr) return;
  try {
    DataBase()->UnlockRecord(TableDef(), address);
  } catch (...) {
    // The lock goes with the connection at the latest; the caller's error matters more.
  }
}

void TVorBaseTable::InternalInitRecord(TRecordBuffer buffer) {
  // The new record is built in FFilterBuffer under the temporary dsFilter state and copied to the
  // target buffer afterwards. Defaults apply only to data fields that are writable and have a
  // DefaultExpression. When the target is FFilterBuffer itself, it is only cleared and
  // key-initialised.
  const TDataSetState old = SetTempState(dsFilter);
  try {
    std::memset(FFilterBuffer.data(), 0, FFilterBuffer.size());
    InitKeyBuffer(FFilterBuffer.data(), false);
    if (buffer != FFilterBuffer.data()) {
      for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields()[i];
        if (field->FieldKind() != fkData || field->ReadOnly || field->DefaultExpression.empty()) {
          continue;
        }
        field->SetAsString(field->DefaultExpression);
      }
    }
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  if (buffer != FFilterBuffer.data()) {
    std::memcpy(buffer, FFilterBuffer.data(), static_cast<size_t>(FBufferSize));
  }
}

void TVorBaseTable::InternalAddRecord(TRecordBuffer buffer, bool /*append*/) {
  // The append flag is ignored; the record is always stored through AddRecord.
  SetRecBuf(buffer);
  AddRecord(true);
}

void TVorBaseTable::InternalInsert() {
  SetEditStatus(ActiveBuffer(), esInserted);
  // Blobs are reset for address 0, since an inserted record has no stored address yet.
  ResetBlobs(0);
  CursorPosChanged();
}

void TVorBaseTable::InternalEdit() {
  const char* context = "TVorBaseTable.InternalEdit";
  TRecordBuffer active = ActiveBuffer();
  // A buffer already being inserted, edited or deleted cannot start another edit.
  if (EditStatus(active) != esNone) {
    RaiseDatabaseError(8581, "TVorBaseTable.GetActiveRecBuf",
                       "Internal State error - RecBuf not available for editing", this);
  }
  const uint32_t address = BufferAddress(active);
  // Locked before it is read, so that the edit starts from the version nobody else can
  // change any more.
  DataBase()->LockRecord(TableDef(), address);
  FEditLockAddress = address;
  try {
    SetToRecord(address, active, true, false);
    // A record another process deleted makes the engine settle on a neighbour: that is not
    // the record the user chose to edit.
    if (!IsStoredRecord(RecBuf()) || !SameRecord(RecBuf(), active, false, true)) {
      RaiseDatabaseError(8708, context, TableName(), this);
    }
    // Only the engine part is refreshed; the calculated fields and info area of the active buffer
    // keep their values.
    std::memcpy(active, RecBuf(), static_cast<size_t>(FEngineBufferSize));
    SetEditStatus(active, esEdited);
  } catch (...) {
    ReleaseEditLock();
    throw;
  }
}

void TVorBaseTable::InternalPost() {
  TRecordBuffer active = ActiveBuffer();
  SetRecBuf(active);
  // Write access is begun only if none is held already.
  const bool began = !WriteLocked();
  try {
    if (began) BeginWrite();
    if (State() == dsEdit) {
      UpdateStoredRecord();
    } else if (State() == dsInsert) {
      AddRecord(true);
      // Append left the move to the last record pending: the framework must come back to
      // the record just stored, as after Insert, not to whatever sorts last.
      FPendingMove = pmNone;
    }
  } catch (...) {
    try {
      // On failure any read or write access is ended and the record lock is released.
      if (WriteLocked() || ReadLocked()) EndAccess();
    } catch (...) {
    }
    ReleaseEditLock();
    // The engine's working record holds the refused values; the framework must put the
    // engine back on the stored record before anything else.
    CursorPosChanged();
    throw;
  }
  // UpdateStoredRecord gave the record lock back; the table lock stays for the Resync.
  FEditLockAddress = 0;
  SetEditStatus(active, esNone);
}

void TVorBaseTable::InternalCancel() {
  ReleaseEditLock();
  if (!IsEmpty() && ActiveBuffer() != nullptr) {
    ResetBlobs(BufferAddress(ActiveBuffer()));
    SetEditStatus(ActiveBuffer(), esNone);
  }
}

// Delete takes the same record lock as edit. A negative result from DeleteRecord becomes 8708.
void TVorBaseTable::InternalDelete() {
  const char* context = "TVorBaseTable.InternalDelete";
  TRecordBuffer active = ActiveBuffer();
  const uint32_t address = BufferAddress(active);
  // Nobody may be editing the record that goes.
  DataBase()->LockRecord(TableDef(), address);
  FEditLockAddress = address;
  int result = 0;
  try {
    if (!WriteLocked()) BeginWrite();
    result = DeleteRecord(active);
    if (result < 0) RaiseDatabaseError(8708, context, TableName(), this);
  } catch (...) {
    try {
      if (WriteLocked() || ReadLocked()) EndAccess();
    } catch (...) {
    }
    ReleaseEditLock();
    // The engine's working record holds the refused values; the framework must put the
    // engine back on the stored record before anything else.
    CursorPosChanged();
    throw;
  }
  // On success the lock is given back and the buffer is marked deleted.
  ReleaseEditLock();
  SetEditStatus(active, esDeleted);
}

void TVorBaseTable::InternalRefresh() {
  // Nothing is refreshed when the table is empty or has no active buffer.
  if (ActiveBuffer() != nullptr && !IsEmpty()) RefreshRecord(ActiveBuffer(), false);
}

bool TVorBaseTable::GetCanModify() {
  if (!FIsOpen || ReadOnly()) return false;
  // Any one of the insert, delete or update privileges is enough. For example, a table with insert
  // rights only still reports that it can be modified.
  return (TableDef().Privileges() &
          (vorpriv::InsertDataBit | vorpriv::DeleteDataBit | vorpriv::UpdateDataBit)) != 0;
}

int TVorBaseTable::GetRecordCount() {
  CheckActive();
  return DataSetRecordCount();
}

int TVorBaseTable::GetRecNo() {
  // 0 stands for no record: the table is inactive, empty or has no active buffer.
  if (!Active() || IsEmpty() || ActiveBuffer() == nullptr) return 0;
  return GetBufferRecNo(ActiveBuffer());
}

void TVorBaseTable::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  // A negative result means the engine did not move. The before-scroll event has fired by then,
  // but no resync or after-scroll follows.
  if (DataSetSetRecNo(value) >= 0) {
    ResyncToEngineRecord(rmExact | rmCenter);
    DoAfterScroll();
  }
}

bool TVorBaseTable::IsSequenced() {
  // Record numbers count as sequential only while no filter is active.
  return !Filtered();
}

// ---- Table-level operations ----

bool TVorBaseTable::CreateTable() {
  const char* context = "TVorTable.CreateTable";
  CheckInactive();
  TVorDataBase* db = DataBase();
  if (db == nullptr) RaiseDatabaseError(10112, context, "", this);
  if (!db->Connected()) db->Open();
  db->CheckConnected(Memory());
  // Encrypted memory tables are refused with 10880. Encryption on a disk table needs an encrypted
  // database, or 10766 is raised.
  if (EncryptionLevel() != encNone) {
    if (Memory()) RaiseDatabaseError(10880, context, TableName(), this);
    if (!db->Encrypted()) {
      RaiseDatabaseError(10766, context, "This database does not use/support encryption", this);
    }
  }
  BuildTableDefinition();
  CheckDataSetClosed();
  // Memory tables skip the privilege check. Disk tables need the create privilege on all table
  // objects, or 10624 is raised.
  if (!Memory() && !db->QueryObjectPrivilegeExists(vorpriv::ObjectTable, vorpriv::AllObjects,
                                                   vorpriv::CreateObjectBit)) {
    RaiseDatabaseError(10624, context, TableName(), this);
  }
  // The method either returns true or throws.
  db->CreateTable(TableDef(), true);
  return true;
}

void TVorBaseTable::BuildTableDefinition() {
  // In this class the definition step always raises 8577, so CreateTable stops here.
  RaiseDatabaseError(8577, "TVorBaseTable.CreateTable", "No table definition", this);
}

void TVorBaseTable::EmptyTable() {
  // Emptying requires browse mode, and the table is moved to its first position afterwards.
  CheckBrowseMode();
  TVorDataSet::EmptyTable();
  First();
}
