// TVorDataSet: creation, properties, checks, opening and closing.
#include "engine/dataset/VorDataSet.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/index/DeriveIndexDef.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/VorErrors.h"
#include "engine/storage/XorCipher.h"
#include "engine/tables/TableHeader.h"
#include "platform/Collation.h"
#include "platform/Exception.h"
#include "platform/data/DbConsts.h"

namespace {

// Gives the dataset its lifetime, property setters, checks and the open and close paths. The
// constructor allocates the table definition, record manager, index manager, blob interface,
// filter manager and read-ahead buffer, and they live as long as the dataset. DataSetOpen asks the
// connection to open the definition, checks an enciphered table's name and fixes the read-only
// state. InternalOpenDataSet then wires the record, index and blob parts onto the definition's
// interfaces and sizes the buffers. CloseDataSet undoes this and hands the definition back to the
// connection. Setters of table name, memory flag, read-only flag and connection raise while the
// dataset is open.
constexpr const char* Unit = "vorDataUnit";

// A zero result from the collation means the two names match; this is used for field names and for
// the deciphered table name.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return platform::CollateAnsi(a.data(), static_cast<int>(a.size()), b.data(),
                               static_cast<int>(b.size()), true) == 0;
}

}  // namespace

// The index manager receives the sort function held at construction; OpenIndexManager hands it
// over again once the table's own sort order is known.
TVorDataSet::TVorDataSet(TComponent* owner)
    : TDataSet(owner),
      FTableDef(std::make_unique<TTableDef>()),
      FRecordMgr(std::make_unique<TRecordMgr>()),
      FIndexMgr(std::make_unique<TIndexManager>()),
      FBlobInterface(std::make_unique<TBlobInterface>()),
      FFilterMgr(std::make_unique<TFilterMgr>()),
      FReadAhead(std::make_unique<TReadAheadBuffer>()) {
  FIndexMgr->SetSortFunction(FSortFunction);
}

// Closing comes first, with errors swallowed, so that the definition is handed back before the
// connection forgets this client; unregistering happens only if registration took place.
TVorDataSet::~TVorDataSet() {
  try {
    CloseDataSet();
  } catch (...) {
    // A destructor cannot report; the connection's own close follows the same path.
  }
  if (FRegistered && FDataBase != nullptr) {
    try {
      FDataBase->UnRegisterClient(this);
    } catch (...) {
    }
  }
  FRegistered = false;
}

// ---- properties ----

void TVorDataSet::SetDataBase(TVorDataBase* dataBase) {
  CheckDataSetClosed();
  if (dataBase == FDataBase) return;
  // Errors while leaving the old connection are ignored, so the switch always completes and
  // FRegistered never points at a connection that no longer holds the dataset.
  if (FRegistered && FDataBase != nullptr) {
    try {
      FDataBase->UnRegisterClient(this);
    } catch (...) {
    }
  }
  FRegistered = false;
  FDataBase = dataBase;
  if (FDataBase == nullptr) return;
  // A definition already marked internal is never registered as a client, so the connection will
  // not find it among its datasets.
  if (!FTableDef->InternalTable()) {
    FDataBase->RegisterClient(this);
    FRegistered = true;
  }
  SetSortOrder(FDataBase->DefaultSortOrder());
}

void TVorDataSet::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  // The connection is going: by now it has closed its datasets, so only the pointer stays.
  if (operation == opRemove && FDataBase != nullptr &&
      component == static_cast<TComponent*>(FDataBase)) {
    FDataBase = nullptr;
    FRegistered = false;
  }
}

void TVorDataSet::SetTableName(const std::string& name) {
  CheckDataSetClosed();
  FTableName = name;
}

void TVorDataSet::SetReadOnly(bool value) {
  CheckDataSetClosed();
  // FReadOnlyAsSet keeps the caller's choice, while FReadOnly may be raised at open by a read-only
  // connection and is set back from FReadOnlyAsSet on close or on a failed open.
  FReadOnly = FReadOnlyAsSet = value;
}

void TVorDataSet::SetMemory(bool value) {
  CheckDataSetClosed();
  FMemory = value;
}

void TVorDataSet::SetSortOrder(TSortOrder value) {
  FSortOrder = value;
  FSortFunction = SortFunctionFor(value);
}

void TVorDataSet::SetCurrentIndexName(const std::string& name) {
  // The index manager always receives the name; buffers and range caches are rebuilt only when the
  // name changed while the dataset is open.
  const bool changed = name != FCurrentIndexName;
  FCurrentIndexName = name;
  FIndexMgr->SetCurrentIndexName(name);
  if (!changed || !FOpened) return;
  // Neighbours and record numbers are those of the old order.
  SetupReadAhead();
  InvalidateRangeCaches();
}

void TVorDataSet::SetRecBuf(const uint8_t* buffer) {
  VOR_ASSERT(!FRecBuf.empty(), "RecBuf not assigned", Unit);
  // The source must hold at least FRecBufSize bytes. Passing the dataset's own buffer is skipped,
  // because memcpy on identical source and destination is undefined.
  if (buffer != FRecBuf.data()) std::memcpy(FRecBuf.data(), buffer, FRecBuf.size());
}

bool TVorDataSet::FilterActive() const {
  return FFilterMgr->Active();
}

bool TVorDataSet::ConnectionInQuery() const {
  return FDataBase != nullptr && FDataBase->InQuery();
}

// ---- checks ----

void TVorDataSet::CheckConnected() const {
  if (FDataBase == nullptr) RaiseDatabaseError(10112, "TVorDataSet.CheckConnected");
}

void TVorDataSet::CheckPrivilegePresent(uint32_t mask, uint32_t required) const {
  // Internal tables pass without any check. Otherwise one shared bit between the mask and the
  // required bits is enough: a field mask of 2048 (read) checked against 256 (insert) raises
  // 10624.
  if (FTableDef->InternalTable() || (mask & required) != 0) return;
  RaiseDatabaseError(10624, "TVorDataSet.CheckPrivilegePresent");
}

void TVorDataSet::CheckFieldWritePrivilege(int field) const {
  uint32_t required = 0;
  // Only the insert and edit states need a right; browsing and every other state return without
  // checking.
  if (State() == dsInsert) {
    required = privilege::InsertData;
  } else if (State() == dsEdit) {
    required = privilege::UpdateData;
  } else {
    return;
  }
  CheckPrivilegePresent(FieldItem(field, "TVorDataSet.CheckFieldWritePrivilege").Privileges(),
                        required);
}

void TVorDataSet::CheckIndexesPresent() {
  if (VisibleIndexCount() == 0) RaiseDatabaseError(9997, "TVorDataSet.CheckIndexesPresent");
}

void TVorDataSet::CheckDataSetOpen() const {
  if (!FOpened) DatabaseError(dbconsts::SDataSetClosed);
}

void TVorDataSet::CheckDataSetClosed() const {
  if (FOpened) DatabaseError(dbconsts::SDataSetOpen);
}

void TVorDataSet::CheckWritable(const char* context) const {
  if (FReadOnly) RaiseDatabaseError(10763, context, FTableName);
}

void TVorDataSet::ValidateObjectName(const std::string& name, const std::string& kind) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The upper-cased name is searched as ",NAME," inside ",,ALL,". An empty name matches the ",,"
  // pair and "all" in any case matches ",ALL,", so both raise 10041, while "AL" gives ",AL," and
  // passes.
  if (std::string(",,ALL,").find("," + upper + ",") != std::string::npos) {
    RaiseDatabaseError(10041, "TVorDataSet.ValidateObjectName", kind + ": " + name);
  }
}

const TInternalFieldItem& TVorDataSet::FieldItem(int field, const char* context) const {
  const TInternalFields& fields = FRecordMgr->Fields();
  // A negative or too-large position raises 10116 instead of reaching Items.
  if (field < 0 || field >= fields.Count()) {
    RaiseDatabaseError(10116, context, "Field " + std::to_string(field));
  }
  return fields.Items(field);
}

int TVorDataSet::FieldPosition(const std::string& name) const {
  const TInternalFields& fields = FRecordMgr->Fields();
  // This is a linear search that returns the first match and gives -1 when no field has that name.
  for (int i = 0; i < fields.Count(); ++i) {
    if (SameNameIgnoringCase(fields.Items(i).FieldName(), name)) return i;
  }
  return -1;
}

TIndexItem& TVorDataSet::IndexByName(const std::string& name, const char* context) {
  TIndexItem* item = FIndexMgr->FindIndex(name);
  if (item == nullptr) RaiseDatabaseErrorFmt(9997, context, "Index %s", nullptr, {name});
  return *item;
}

TIndexItem* TVorDataSet::CurrentIndexItem() {
  return FIndexMgr->FindIndex(FCurrentIndexName);
}

int TVorDataSet::VisibleIndexCount() const {
  int count = 0;
  // Hidden indexes do not count, so CheckIndexesPresent raises 9997 when a table has only hidden
  // ones.
  for (int i = 0; i < FIndexMgr->Count(); ++i) count += FIndexMgr->Items(i).Hidden ? 0 : 1;
  return count;
}

// ---- the operations only a table implements ----

TGetResult TVorDataSet::GetRecord(TRecordBuffer /*buffer*/, TGetMode /*mode*/, bool /*doCheck*/) {
  // At this level each of these cursor operations raises 8577 unconditionally, and all of them
  // report the same context.
  RaiseDatabaseError(8577, "TVorDataSet.GetRecord");
}

void TVorDataSet::InternalOpen() {
  RaiseDatabaseError(8577, "TVorDataSet.GetRecord");
}

void TVorDataSet::InternalClose() {
  RaiseDatabaseError(8577, "TVorDataSet.GetRecord");
}

void TVorDataSet::InternalInitFieldDefs() {
  RaiseDatabaseError(8577, "TVorDataSet.GetRecord");
}

bool TVorDataSet::IsCursorOpen() {
  RaiseDatabaseError(8577, "TVorDataSet.GetRecord");
}

// ---- connection services ----

void TVorDataSet::LockTable(int mode) {
  CheckConnected();
  FDataBase->LockTable(*FTableDef, mode);
}

void TVorDataSet::UnlockTable() {
  CheckConnected();
  FDataBase->UnlockTable(*FTableDef);
}

void TVorDataSet::UnlockRecord(uint32_t address) {
  CheckConnected();
  FDataBase->UnlockRecord(*FTableDef, address);
}

// ---- opening ----

void TVorDataSet::DataSetOpen() {
  constexpr const char* Context = "TVorDataSet.DataSetOpen";
  CheckConnected();
  // An empty table name raises 10024 before the definition is touched.
  if (FTableName.empty()) RaiseDatabaseError(10024, Context);
  // The definition is cleared and given the memory flag before OpenTableDef, because the
  // connection reads Memory() to pick the memory or disk manager.
  FTableDef->Clear();
  FTableDef->SetMemory(FMemory);
  FDataBase->OpenTableDef(FTableName, *FTableDef);
  // From here on the connection holds the definition open, so every failure below closes it again
  // and restores the read-only flag before rethrowing.
  try {
    if (FTableDef->Encrypted()) {
      // The name is enciphered with the engine's own key: a definition that does not give
      // it back was not made for this table (or is damaged).
      const std::string& alt = FTableDef->AltName();
      std::string plain(alt.size(), '\0');
      XorCipher(reinterpret_cast<const uint8_t*>(alt.data()),
                reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(BuiltInXorKey.data()), 0, BuiltInXorKey.size(),
                alt.size());
      // The text is cut at the first NUL byte, so the deciphered bytes beyond the name's end take
      // no part in the comparison.
      plain.resize(std::strlen(plain.c_str()));
      if (!SameNameIgnoringCase(plain, FTableName)) {
        RaiseDatabaseError(8961, Context, "The encrpytion key is not valid or corrupted");
      }
    }
    // A read-only connection makes only disk tables read-only; a memory table stays writable.
    FReadOnly = FReadOnlyAsSet || (FDataBase->ReadOnly() && !FTableDef->Memory());
    InternalOpenDataSet();
  } catch (...) {
    FReadOnly = FReadOnlyAsSet;
    try {
      FDataBase->CloseTableDef(*FTableDef);
    } catch (...) {
    }
    throw;
  }
  SetupReadAhead();
  // Read-ahead is enabled only when neither the dataset nor its definition is in memory.
  FReadAheadEnabled = !FMemory && !FTableDef->Memory();
  FReadAheadMode = 3;
}

void TVorDataSet::SetupReadAhead() {
  TIndexItem* current = CurrentIndexItem();
  // The key space comes from the current index's tree and is 0 when no current index exists yet.
  const int32_t keySize = current != nullptr ? current->Tree().MaxKeySize() : 0;
  FReadAhead->Setup(FRecBufSize, keySize, dsbuf::ReadAheadLifetime);
}

void TVorDataSet::OpenIndexManager() {
  FIndexMgr->SetSortFunction(FSortFunction);
  // The sort function and the index definitions are set before the interfaces and the header, and
  // Open comes last, after everything it works on is in place.
  FIndexMgr->Assign(FTableDef->InternalIndexDefs());
  FIndexMgr->AssignKeyFields(FTableDef->KeyFields());
  FIndexMgr->SetIOInterface(FTableDef->IndexInterface());
  FIndexMgr->SetTableHeader(FTableDef->TableHeader());
  FIndexMgr->Open();
}

void TVorDataSet::InternalOpenDataSet() {
  constexpr const char* Context = "TVorDataSet.InternalOpenDataSet";
  constexpr const char* OutOfRange = "%s has not been set or is out of range";
  // Opening twice raises 10031 rather than reallocating buffers under an open cursor.
  if (FOpened) RaiseDatabaseError(10031, Context);
  VOR_ASSERT(FTableDef->TableHeader() != nullptr && FTableDef->RecordInterface() != nullptr,
             "Table definition is not connected", Unit);
  TAccessScope scope(*this, false);
  try {
    TInternalFields& layout = FTableDef->InternalFields();
    for (int i = 0; i < layout.Count(); ++i) {
      layout.Items(i).SetOldFieldName(layout.Items(i).FieldName());
    }
    FEncryptionLevel = FTableDef->EncryptionLevel();
    FHeaderCounter = 0;
    FPreviousHeaderCounter = 1;
    FCachesStale = true;

    int32_t recordSize = FTableDef->RecordSize();
    // A stored size of 0 falls back to the layout's size. For example, 0 in the definition and 120
    // in the layout gives 120, while a result of 0 or less raises 8581 naming RecordSize.
    if (recordSize == 0) recordSize = layout.RecordSize();
    if (recordSize <= 0) RaiseDatabaseErrorFmt(8581, Context, OutOfRange, this, {"RecordSize"});
    FRecordMgr->Fields().Assign(layout);
    FRecordMgr->Fields().SetRecordSize(recordSize);
    FRecordMgr->SetRecordSize(recordSize);
    FRecordMgr->Open(*FTableDef->RecordInterface());

    // Every record-sized buffer gets room for the trailer as well, whereas the two range key
    // buffers have a fixed size regardless of the record.
    FRecBufSize = recordSize + dsbuf::TrailerSize;
    const auto size = static_cast<size_t>(FRecBufSize);
    FRecBuf.assign(size, 0);
    FFilterBuf.assign(size, 0);
    for (int i = 0; i < 2; ++i) {
      FRangeRecBuf[i].assign(size, 0);
      FRangeKeyBuf[i].assign(dsbuf::RangeKeyBufSize, 0);
      FRangeMarkers[i].clear();
    }
    FRecordSignature = record::Signature(static_cast<uint32_t>(FTableDef->TableID()));
    ResetRange();
    InvalidateRangeCaches();

    SetSortOrder(FTableDef->SortOrder());
    OpenIndexManager();

    const TInternalFields& fields = FRecordMgr->Fields();
    // A table with blob fields needs the definition to use blobs and to have a positive default
    // blob size; otherwise 8581 is raised before the blob interface is opened.
    if (fields.HasBlobs() && (!FTableDef->UsesBlobs() || FTableDef->DefaultBlobSize() <= 0)) {
      RaiseDatabaseErrorFmt(8581, Context, OutOfRange, this, {"DefaultBlobSize"});
    }
    FBlobInterface->SetIOInterface(FTableDef->BlobInterface());
    if (fields.HasBlobs()) {
      FBlobInterface->SetBlockSize(static_cast<uint32_t>(FTableDef->DefaultBlobSize()));
      FBlobInterface->Open();
    }
    FDefaultBlobSize = FTableDef->DefaultBlobSize();

    VOR_ASSERT(FIndexMgr->Count() > 0, "No indexes exist", Unit);
    // A table whose only index is the logical record-number index always uses it. An empty or
    // unknown name takes the first visible index and stays empty if all are hidden. A known name
    // is replaced by the spelling the index manager stores.
    if (FIndexMgr->Count() == 1 && FIndexMgr->Items(0).IndexName == LogicalRecNoIndexName) {
      FCurrentIndexName = LogicalRecNoIndexName;
    } else if (FCurrentIndexName.empty() || FIndexMgr->FindIndex(FCurrentIndexName) == nullptr) {
      FCurrentIndexName.clear();
      for (int i = 0; i < FIndexMgr->Count(); ++i) {
        if (!FIndexMgr->Items(i).Hidden) {
          FCurrentIndexName = FIndexMgr->Items(i).IndexName;
          break;
        }
      }
    } else {
      FCurrentIndexName = FIndexMgr->FindIndex(FCurrentIndexName)->IndexName;
    }
    FIndexMgr->SetCurrentIndexName(FCurrentIndexName);
    FVersion = FTableDef->Version();
    FRecordState = 0;
    FBlobOwner = 0;
    // FOpened is set last, so any exception above leaves the dataset closed with its parts
    // released.
    FOpened = true;
  } catch (...) {
    ReleaseEngineParts();
    throw;
  }
  scope.End();
}

// This runs both after a failed open and on close, so it must tolerate parts that were never
// opened. Only index closing can fail here, and its errors are swallowed.
void TVorDataSet::ReleaseEngineParts() {
  try {
    FIndexMgr->CloseIndexes();
  } catch (...) {
  }
  FIndexMgr->SetIOInterface(nullptr);
  FIndexMgr->SetTableHeader(nullptr);
  FBlobInterface->Close();
  FBlobInterface->SetIOInterface(nullptr);
  FRecordMgr->Close();
  FRecordMgr->SetRecordSize(0);
  FRecBuf.clear();
  FFilterBuf.clear();
  for (int i = 0; i < 2; ++i) {
    FRangeRecBuf[i].clear();
    FRangeKeyBuf[i].clear();
    FRangeMarkers[i].clear();
  }
  FRecBufSize = 0;
  FRangeActive = FRangeValid = false;
  InvalidateRangeCaches();
}

void TVorDataSet::CloseDataSet() {
  if (!FOpened) return;
  // Each step still runs after a failure, and only the first exception is kept and rethrown at the
  // end, so the definition is always handed back to the connection.
  std::exception_ptr failure;
  if (BracketHeld()) {
    try {
      EndAccess();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  ReleaseEngineParts();
  FOpened = false;
  FRecordState = 0;
  FCreatedBy.clear();
  FNavDepth = 0;
  FNavMode = 0;
  FBlobOwner = 0;
  try {
    ResetFilter();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  FReadAhead->Empty();
  FReadAheadEnabled = false;
  FReadOnly = FReadOnlyAsSet;
  if (FDataBase != nullptr) {
    try {
      FDataBase->CloseTableDef(*FTableDef);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TVorDataSet::InvalidateCaches() {
  if (!FOpened) return;
  FIndexMgr->InvalidateIndexes();
  FReadAhead->Empty();
  InvalidateRangeCaches();
  // The cleared flag makes the next access bracket count as a change.
  if (FNavMode == 2) FNavMode = 1;
  // The next bracket counts as a change, so that a prepared filter is computed again.
  FCachesStale = true;
}
