// TVorDataBase: table and record locks, the database header lock and transactions, all
// passed to the disk manager. In-memory tables are private to the process: nothing to lock.
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorDataBaseScopes.h"
#include "engine/dataset/VorTable.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"

void TVorDataBase::LockTable(const TTableDef& definition, uint32_t mode) {
  if (definition.Memory()) return;
  CheckConnected();
  FDiskMgr->LockTable(static_cast<uint16_t>(definition.TableID()), mode);
}

void TVorDataBase::UnlockTable(const TTableDef& definition) {
  if (definition.Memory() || !FConnected || IsMemory() || !FDiskMgr) return;
  FDiskMgr->UnlockTable(static_cast<uint16_t>(definition.TableID()));
}

void TVorDataBase::LockRecord(const TTableDef& definition, uint32_t address) {
  if (definition.Memory()) return;
  CheckConnected();
  FDiskMgr->LockRecord(address);
}

void TVorDataBase::UnlockRecord(const TTableDef& definition, uint32_t address) {
  if (definition.Memory() || !FConnected || IsMemory() || !FDiskMgr) return;
  FDiskMgr->UnlockRecord(address);
}

void TVorDataBase::StartTransaction() {
  CheckConnected(true);
  if (IsMemory()) return;
  FDiskMgr->StartTransaction();
}

void TVorDataBase::Commit() {
  if (IsMemory() || !FDiskMgr) return;
  CheckConnected();
  FDiskMgr->Commit();
}

void TVorDataBase::Rollback() {
  if (IsMemory() || !FDiskMgr) return;
  CheckConnected();
  FDiskMgr->Rollback();
  InvalidateDataSetCaches();
  for (int i = 0; i < DataSetCount(); ++i) {
    TDataSet* dataSet = DataSets(i);
    try {
      if (dataSet->Active()) dataSet->Refresh();
    } catch (...) {
      // One dataset that cannot refresh must not keep the others stale.
    }
  }
}

void TVorDataBase::InvalidateDataSetCaches() noexcept {
  // What the datasets cached of the indexes may come from the undone changes; the
  // connection's own tables too.
  std::vector<TVorDataSet*> cached;
  for (int i = 0; i < DataSetCount(); ++i) {
    if (auto* dataSet = dynamic_cast<TVorDataSet*>(DataSets(i))) cached.push_back(dataSet);
  }
  for (const std::unique_ptr<TVorTable>* table :
       {&FMasterUserTable, &FMasterSystemTable, &FObjectIDRefTable, &FGeneratorTable,
        &FSecGroupsTable, &FSecUsersTable, &FSecObjPrivTable, &FSecSysPrivTable}) {
    if (*table) cached.push_back(table->get());
  }
  for (TVorDataSet* dataSet : cached) {
    try {
      dataSet->InvalidateCaches();
    } catch (...) {
    }
  }
}

bool TVorDataBase::InTransaction() const {
  return FDiskMgr && FDiskMgr->InTransaction();
}

void TVorDataBase::LockHeader(bool on) {
  if (on == FHeaderLocked) return;
  CheckConnected();
  if (on) {
    FDiskMgr->WriteLockHeader();
    FHeaderLocked = true;
  } else {
    // The lock counts as given back even when writing the header failed: the disk manager
    // drops it in any case.
    FHeaderLocked = false;
    FDiskMgr->UnlockHeader();
  }
}

THeaderLockScope::THeaderLockScope(TVorDataBase& database) : FDatabase(database) {
  if (!FDatabase.HeaderLocked()) {
    FDatabase.LockHeader(true);
    FTaken = true;
  }
}

THeaderLockScope::~THeaderLockScope() {
  if (!FTaken) return;
  try {
    FDatabase.LockHeader(false);
  } catch (...) {
    // The failure that ended the scope is the one to report; the lock is gone either way.
  }
}

void THeaderLockScope::Release() {
  if (!FTaken) return;
  FTaken = false;
  FDatabase.LockHeader(false);
}
