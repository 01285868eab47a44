/*
 * Manages the definitions of disk tables: creating a table's header and empty index roots, sharing
 * one owned definition among counted connections, restructuring a table by emptying its records
 * and rebuilding its roots, and building the header manager. Every method reaches the header
 * manager and disk manager through Headers and DiskMgr, which raise 8576 when either is absent.
 * Headers keeps raising until InternalInitHeaderMgr, called from OpenManager, has built a manager.
 * Each change to a header goes through THeaderRef, and the header is written and closed as the
 * last step, so an exception at any earlier step leaves that header unwritten.
 */
#include "engine/tables/DiskTableDefMgr.h"

#include <algorithm>
#include <vector>

#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/DiskIOInterface.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableHeader.h"
#include "engine/tables/TableHeaderMgr.h"
#include "engine/tables/TableInterfaces.h"

namespace {

// One reference to a table header for the length of an operation. Given back unwritten when
// the operation fails, so that a half-done change never reaches the file through it.
class THeaderRef {
 public:
  // The header is opened here and held as a pointer, so that Close can clear it and tell the
  // destructor the reference is already given back.
  THeaderRef(TTableHeaderMgr& headers, uint32_t tableID)
      : FHeaders(headers), FHeader(&headers.OpenTable(tableID)) {}
  // This runs with a header still held only when Close was never reached. Swallowing the exception
  // keeps the destructor from throwing while the stack unwinds.
  ~THeaderRef() {
    if (FHeader == nullptr) return;
    FHeader->SetDirty(false);
    try {
      FHeaders.CloseTable(FHeader);
    } catch (...) {
      // The failure of the operation is the one to report.
    }
  }
  THeaderRef(const THeaderRef&) = delete;
  THeaderRef& operator=(const THeaderRef&) = delete;

  TTableHeader& Header() { return *FHeader; }
  // FHeader is cleared before CloseTable is called, so if CloseTable throws, the destructor does
  // not close the same header a second time.
  void Close() {
    TTableHeader* header = FHeader;
    FHeader = nullptr;
    FHeaders.CloseTable(header);
  }

 private:
  TTableHeaderMgr& FHeaders;
  TTableHeader* FHeader;
};

// Allocates one empty root block at a new address for each index and records that address and
// EmptyRootDepth in header slots 0 to count-1. For example, count 3 makes three allocations and
// fills slots 0, 1 and 2. A count of 0 allocates nothing.
void StoreEmptyRoots(TBaseIOInterface& index, TTableHeader& header, int count) {
  const std::vector<uint8_t> root = EmptyRootBlock(index.BlockSize());
  for (int i = 0; i < count; ++i) {
    const uint32_t address =
        index.AllocateNewAddress(static_cast<uint32_t>(root.size()), root.data());
    header.SetIndexRoot(static_cast<uint32_t>(i), address);
    header.SetIndexDepth(static_cast<uint32_t>(i), tabledef::EmptyRootDepth);
  }
}

}  // namespace

TDiskTableDefMgr::TDiskTableDefMgr() = default;

TDiskTableDefMgr::~TDiskTableDefMgr() {
  try {
    ClearTableDefs();
  } catch (...) {
    // A destructor has nobody to report to.
  }
}

// The reference is returned only after the check, so callers never dereference an empty pointer.
TTableHeaderMgr& TDiskTableDefMgr::Headers(const char* context) {
  if (!FHeaderMgr) RaiseDatabaseError(8576, context, "Table header manager", this);
  return *FHeaderMgr;
}

// Both the header interface and the disk manager it holds must be present.
TDiskMgr& TDiskTableDefMgr::DiskMgr(const char* context) {
  if (FHeaderInterface == nullptr || FHeaderInterface->DiskMgr() == nullptr) {
    RaiseDatabaseError(8576, context, "Disk manager", this);
  }
  return *FHeaderInterface->DiskMgr();
}

// Block size comes from the definition and page flags from its encryption level. The global item
// must be set before Open. The caller owns the returned interface and must Close it.
std::unique_ptr<TBaseIOInterface> TDiskTableDefMgr::OpenIndexInterface(const TTableDef& definition,
                                                                       const char* context) {
  auto index = MakeTableDiskInterface(DiskMgr(context), static_cast<uint16_t>(definition.TableID()),
                                      dbfile::UsageIndex, definition.IndexBlockSize(context),
                                      TablePageFlags(definition.EncryptionLevel()));
  index->SetGlobalItem(dbfile::HdrIndexFirstEmpty);
  index->Open();
  return index;
}

// The index interface is closed before the header. If anything throws before header.Close,
// THeaderRef gives the header back unwritten.
void TDiskTableDefMgr::InitIndexRoots(TTableDef& definition) {
  constexpr const char* context = "TDiskTableDefMgr.InitIndexRoots";
  TTableHeaderMgr& headers = Headers(context);
  THeaderRef header(headers, static_cast<uint32_t>(definition.TableID()));
  auto index = OpenIndexInterface(definition, context);
  StoreEmptyRoots(*index, header.Header(), definition.InternalIndexDefs().Count());
  header.Header().WriteHeader();
  index->Close();
  header.Close();
}

// Undoes AddTable as far as it can. Each step has its own try, so a failed header deletion still
// lets the table's pages be released. It is noexcept because it runs inside a catch handler.
void TDiskTableDefMgr::AbandonTable(uint32_t tableID) noexcept {
  try {
    Headers("TDiskTableDefMgr.CreateTableDef").DeleteTable(tableID);
  } catch (...) {
  }
  try {
    DiskMgr("TDiskTableDefMgr.CreateTableDef").ReleaseOwnerPages(tableID, 0, false);
  } catch (...) {
  }
}

// Memory tables are refused with 8577 and names already known with 8580. The caller's definition
// gets the ID and owner flag only after the roots exist, so a failure leaves it unchanged. The
// owner flag is tableID * 16; for example, ID 5 gives 80.
int32_t TDiskTableDefMgr::CreateTableDef(const std::string& name, TTableDef& definition) {
  constexpr const char* context = "TDiskTableDefMgr.CreateTableDef";
  if (definition.Memory()) RaiseDatabaseError(8577, context, name, this);
  if (IndexOfTableName(name) >= 0) RaiseDatabaseError(8580, context, name, this);
  TTableHeaderMgr& headers = Headers(context);
  // The copy is made before AddTable, so a failure to copy adds no header.
  std::unique_ptr<TTableDef> owned = OwnedCopy(definition);
  const uint32_t tableID = headers.AddTable(definition.InternalIndexDefs().Count());
  owned->SetTableID(static_cast<int32_t>(tableID));
  owned->SetOwnerFlag(tableID * 16);
  try {
    InitIndexRoots(*owned);
  } catch (...) {
    // A table without its roots could never be opened; nothing of it may stay behind.
    AbandonTable(tableID);
    throw;
  }
  // The copy joins the list only once its roots are stored.
  FTableDefs.push_back(std::move(owned));
  definition.SetTableID(static_cast<int32_t>(tableID));
  definition.SetOwnerFlag(tableID * 16);
  return static_cast<int32_t>(tableID);
}

// An unknown ID raises 8579. Each call takes one connection away, for example 2 becomes 1 and the
// definition stays. When the count is or becomes 0, the definition is taken out of the list and
// closed.
void TDiskTableDefMgr::CloseTableDefConnection(int32_t tableID) {
  constexpr const char* context = "TDiskTableDefMgr.CloseTableDefConnection";
  const int position = IndexOfTableID(tableID);
  if (position < 0) RaiseDatabaseError(8579, context, std::to_string(tableID), this);
  TTableDef& owned = TableDefs(position);
  if (owned.OpenCount() > 0) owned.SetOpenCount(owned.OpenCount() - 1);
  if (owned.OpenCount() > 0) return;
  std::unique_ptr<TTableDef> closing = TakeAt(position);
  CloseOwned(*closing, FHeaderMgr.get());
}

// Reuses the owned definition of that name, or copies the caller's definition. A fresh copy joins
// the list only after OpenOwned succeeds, so a failed open leaves no entry behind. The caller's
// definition then shares the connection and the count rises by one.
void TDiskTableDefMgr::OpenTableDefConnection(const std::string& name, TTableDef& definition) {
  constexpr const char* context = "TDiskTableDefMgr.OpenTableDefConnection";
  TTableHeaderMgr& headers = Headers(context);
  const int position = IndexOfTableName(name);
  std::unique_ptr<TTableDef> fresh;
  TTableDef* owned = nullptr;
  if (position < 0) {
    fresh = OwnedCopy(definition);
    owned = fresh.get();
  } else {
    owned = &TableDefs(position);
  }
  if (!owned->InterfacesOpen()) OpenOwned(*owned, headers, &DiskMgr(context));
  if (fresh) FTableDefs.push_back(std::move(fresh));
  owned->ShareConnection(definition);
  owned->SetOpenCount(owned->OpenCount() + 1);
}

// The name is unused; the definition alone identifies the table.
void TDiskTableDefMgr::DeleteTableDef(const std::string& /*name*/, TTableDef& definition) {
  constexpr const char* context = "TDiskTableDefMgr.DeleteTableDef";
  InternalDeleteTableDef(definition, Headers(context), context);
}

void TDiskTableDefMgr::RestructureTableDef(TTableDef& definition,
                                           const TRestructureDescription& description) {
  constexpr const char* context = "TDiskTableDefMgr.RestructureTableDef";
  if (definition.Memory()) RaiseDatabaseError(8577, context, definition.TableName(), this);
  const int indexCount = definition.InternalIndexDefs().Count();
  // The header size is checked for the new index count before anything is opened or changed.
  CheckHeaderSize(indexCount);
  // Emptying or re-rooting a table under open connections would pull their pages away.
  const int position = IndexOfTableID(definition.TableID());
  if (position >= 0 && TableDefs(position).OpenCount() > 0) {
    RaiseDatabaseError(8578, context, definition.TableName(), this);
  }
  TTableHeaderMgr& headers = Headers(context);
  THeaderRef ref(headers, static_cast<uint32_t>(definition.TableID()));
  TTableHeader& header = ref.Header();

  // A field change always implies a rebuild; an index change alone rebuilds the roots but keeps
  // the records.
  const bool fieldsChange = NeedsRebuild(description.FieldChangeStatus);
  const bool rebuild = fieldsChange || NeedsRebuild(description.IndexChangeStatus);
  // An unset description value keeps what the header already holds. These three values are applied
  // whether or not a rebuild happens.
  const uint32_t autoInc = description.LastAutoIncValue.value_or(header.LastAutoIncValue());
  const uint32_t reserved1 = description.Reserved1.value_or(header.Reserved1());
  const uint32_t reserved2 = description.Reserved2.value_or(header.Reserved2());

  if (rebuild) {
    // The table ID and counter are saved before ResizeBuffer and set again after it, so the
    // resized header keeps them.
    const uint32_t tableID = header.TableID();
    // The counter keeps rising, so that every reader of the header sees the change.
    const uint32_t counter = header.ChangeCounter();
    // Slots are cleared one by one only when the fields stay. For example, an index count going
    // from 5 to 3 zeroes slots 3 and 4.
    if (!fieldsChange) {
      // Slots that go away are cleared: after the last slot a header holds zeros.
      for (uint32_t slot = static_cast<uint32_t>(indexCount); slot < header.IndexCount(); ++slot) {
        header.SetIndexRoot(slot, 0);
        header.SetIndexDepth(slot, 0);
      }
    }
    header.ResizeBuffer(tblhdr::BlockSize, fieldsChange);
    header.SetTableID(tableID);
    header.SetChangeCounter(counter);
    // At least 1 is stored: an index count of 0 records 1, yet StoreEmptyRoots below stores no
    // root for it.
    header.SetIndexCount(static_cast<uint32_t>(std::max(indexCount, 1)));
  }
  header.SetLastAutoIncValue(autoInc);
  header.SetReserved1(reserved1);
  header.SetReserved2(reserved2);

  if (fieldsChange) {
    // Only the owner matters to emptying: every page of the table goes, whatever its usage.
    TDiskMgr& diskMgr = DiskMgr(context);
    auto records = MakeTableDiskInterface(diskMgr, static_cast<uint16_t>(definition.TableID()),
                                          dbfile::UsageRecords, diskMgr.PageSize(),
                                          TablePageFlags(definition.EncryptionLevel()));
    records->Open();
    // The records interface is opened only to empty the table and is closed right after.
    records->Empty(false);
    records->Close();
  }
  if (rebuild) {
    // The free list of the index is reset and marked unvalidated before new empty roots are
    // allocated for each index.
    auto index = OpenIndexInterface(definition, context);
    index->SetFirstEmpty(0);
    index->SetFirstEmptyValidated(false);
    StoreEmptyRoots(*index, header, indexCount);
    index->Close();
  }
  // The header is written only after the records and the index are done, then given back through
  // Close.
  header.WriteHeader();
  ref.Close();
}

// The definitions are cleared first, so InternalInitHeaderMgr finds FTableDefs empty and may
// replace a manager bound to another interface or map.
void TDiskTableDefMgr::OpenManager() {
  ClearTableDefs();
  InternalInitHeaderMgr();
}

void TDiskTableDefMgr::ClearTableDefs() {
  CloseAll(FHeaderMgr.get());
}

// A missing interface raises 8579 and a map address of 0 raises 8576. A new manager gets its base
// address and first table ID before it opens on the interface. It replaces the member only after
// Open succeeds; if the old one was reset, a failed Open leaves no manager.
void TDiskTableDefMgr::InternalInitHeaderMgr() {
  constexpr const char* context = "TDiskTableDefMgr.InternalInitHeaderMgr";
  if (FHeaderInterface == nullptr) RaiseDatabaseError(8579, context, "Header interface", this);
  if (FHeaderMapAddress == 0) RaiseDatabaseError(8576, context, "Header map address", this);
  if (FHeaderMgr) {
    const bool same = FHeaderMgr->IOInterface() == FHeaderInterface &&
                      FHeaderMgr->BaseAddress() == FHeaderMapAddress;
    // A manager of another interface or map is only replaced when no definition uses it.
    if (same || !FTableDefs.empty()) return;
    FHeaderMgr.reset();
  }
  auto headers = std::make_unique<TTableHeaderMgr>();
  headers->SetBaseAddress(FHeaderMapAddress);
  headers->SetFirstTableID(FirstTableID());
  headers->Open(*FHeaderInterface);
  FHeaderMgr = std::move(headers);
}
