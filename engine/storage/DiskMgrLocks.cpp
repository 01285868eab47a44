// TDiskMgr: the connection's table and record locks, and transactions with their locks.
#include <algorithm>

#include "engine/storage/DBLogger.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/VorErrors.h"
#include "engine/storage/WinLockMgr.h"

uint32_t TDiskMgr::LockTable(uint16_t tableID, uint32_t kind) {
  EngineLogger().IncCounter(kind == lkWrite ? "WRITELOCK" : "READLOCK", 1);
  // Inside a transaction a writer reads until Commit raises all its locks at once.
  const uint32_t effective = InTransaction() && kind == lkWrite ? lkRead : kind;
  if (!FMultiUser || !FTableLockMgr) return kind;
  const bool fresh = FTableLockMgr->LockKindHeld(tableID) == lkNone;
  if (effective == lkWrite) {
    FTableLockMgr->SetWriteLock(tableID, 0);
  } else {
    FTableLockMgr->SetReadLock(tableID, 1);
  }
  // Under the lock, before anything is read: a writer that died while holding it may have
  // left its commit half written.
  if (fresh) {
    try {
      RecoverHotJournal();
    } catch (...) {
      FTableLockMgr->ReleaseLock(tableID);
      throw;
    }
  }
  if (!FImplicit && effective == lkWrite && !FFile.InTransaction() && ImplicitTransactions()) {
    BeginImplicit();
  }
  if (FImplicit &&
      std::find(FImplicitHeld.begin(), FImplicitHeld.end(), tableID) == FImplicitHeld.end()) {
    FImplicitHeld.push_back(tableID);
  }
  return FTableLockMgr->LockKindHeld(tableID);
}

int TDiskMgr::UnlockTable(uint16_t tableID) {
  // Locks taken in a transaction live until it ends.
  if (!FMultiUser || !FTableLockMgr || InTransaction()) return 0;
  if (!FImplicit) {
    FTableLockMgr->ReleaseLock(tableID);
    return 0;
  }
  std::erase(FImplicitHeld, tableID);
  if (std::find(FImplicitReleased.begin(), FImplicitReleased.end(), tableID) ==
      FImplicitReleased.end()) {
    FImplicitReleased.push_back(tableID);
  }
  if (FImplicitHeld.empty()) CommitImplicit();
  return 0;
}

uint32_t TDiskMgr::LockRecord(uint32_t address) {
  if (!FMultiUser || !FRecordLockMgr) return lkNone;
  FRecordLockMgr->SetWriteLock(address, 0);
  return FRecordLockMgr->LockKindHeld(address);
}

int TDiskMgr::UnlockRecord(uint32_t address) {
  if (FMultiUser && FRecordLockMgr && !InTransaction()) FRecordLockMgr->ReleaseLock(address);
  return 0;
}

void TDiskMgr::ReleaseAllLocks() {
  if (!FFile.IsOpen() || !FMultiUser) return;
  // Both managers give back their locks even when the first fails.
  std::exception_ptr failure;
  for (TWinLockMgr* manager : {FTableLockMgr.get(), FRecordLockMgr.get()}) {
    if (!manager) continue;
    try {
      manager->ReleaseAll();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TDiskMgr::StartTransaction() {
  if (FImplicit) {
    // The explicit transaction goes on with what the implicit one wrote and locked; its own
    // end releases every lock.
    FImplicit = false;
    FImplicitHeld.clear();
    FImplicitReleased.clear();
    return;
  }
  FFile.StartTransaction();
}

void TDiskMgr::Commit() {
  // Without a transaction the file object refuses, and the locks held stay as they are; an
  // implicit transaction is no caller's to end.
  if (!InTransaction()) {
    if (FImplicit) RaiseDatabaseError(10257, "TVorFile.Commit", "", this);
    FFile.Commit();
    return;
  }
  // Writes only while nobody else reads the tables touched; a refusal leaves the
  // transaction open for a rollback.
  if (FMultiUser && FTableLockMgr) FTableLockMgr->UpgradeAllToWrite();
  // One journal serves every writer of the file: commits of disjoint tables take turns.
  const bool journaled = CommitNeedsJournal();
  if (journaled && !LockJournal(true)) {
    RaiseDatabaseError(10249, "TDiskMgr.Commit", "Journal", this);
  }
  try {
    FFile.Commit();
  } catch (...) {
    if (FMapPageMgr) FMapPageMgr->Forget();
    if (journaled) UnlockJournal();
    // The transaction is over either way; its locks must not outlive it.
    try {
      ReleaseAllLocks();
    } catch (...) {
    }
    throw;
  }
  if (journaled) UnlockJournal();
  ReleaseAllLocks();
}

void TDiskMgr::Rollback() {
  if (FImplicit) RaiseDatabaseError(10257, "TVorFile.Rollback", "", this);
  FFile.Rollback();
  // The map pages may be back as they were before the transaction.
  if (FMapPageMgr) FMapPageMgr->Forget();
  try {
    // The header in memory may hold the transaction's changes; the file has the truth.
    if (FHeaderLocked || FHeaderWriteLocked) {
      ReadHeader();
    } else {
      ReadLockHeader();
      UnlockHeader();
    }
  } catch (...) {
    try {
      ReleaseAllLocks();
    } catch (...) {
    }
    throw;
  }
  ReleaseAllLocks();
}
