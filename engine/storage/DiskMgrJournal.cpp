// TDiskMgr: commits through the rollback journal, and the recovery of a journal left hot by a
// writer that died in the middle of its commit.
#include "engine/storage/DBUserMonitor.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/LockFileLayout.h"
#include "engine/storage/VorErrors.h"
#include "engine/storage/WinLockMgr.h"
#include "platform/SystemInfo.h"

namespace {

// A commit holds the journal lock for a few syncs; waiting this long for it means something
// is wrong with the other party.
constexpr int JournalLockWaitMs = 30000;
constexpr uint32_t JournalLockPollMs = 1;

}  // namespace

void TDiskMgr::SetDurability(TDurability value) {
  FFile.SetDurability(value);
}

bool TDiskMgr::LockJournal(bool wait) {
  if (!FUserMonitor) return false;
  platform::File* lockFile = FUserMonitor->LockFile();
  for (int waited = 0;; waited += static_cast<int>(JournalLockPollMs)) {
    if (lockFile->LockRange(lockfile::JournalLockOffset, lockfile::JournalLockSize)) return true;
    if (!wait || waited >= JournalLockWaitMs) return false;
    platform::SleepMs(JournalLockPollMs);
  }
}

void TDiskMgr::UnlockJournal() {
  if (FUserMonitor) {
    FUserMonitor->LockFile()->UnlockRange(lockfile::JournalLockOffset, lockfile::JournalLockSize);
  }
}

bool TDiskMgr::RecoverHotJournal() {
  if (!FMultiUser || !FUserMonitor || !FJournal.Configured() || !FJournal.HeaderValid()) {
    return false;
  }
  // Held: its commit is still being written, and nobody may read what it is writing anyway.
  if (!LockJournal(false)) return false;
  struct TUnlock {
    TDiskMgr* Owner;
    ~TUnlock() { Owner->UnlockJournal(); }
  } unlock{this};
  if (FJournal.Inspect(FFile.FileObject()) != TJournal::TState::Ours) return false;
  if (FReadOnly) RaiseHotJournal();
  FJournal.Recover(FFile.FileObject());
  FFile.DropCleanPages();
  if (FMapPageMgr) FMapPageMgr->Forget();
  return true;
}

void TDiskMgr::RaiseHotJournal() {
  RaiseDatabaseError(8449, "TDiskMgr.Open",
                     "The database was left in the middle of a commit and must be opened "
                     "for writing once to be repaired from its journal " +
                         FJournal.FileName(),
                     this);
}

void TDiskMgr::RefuseJournalOfReadOnlyFile() {
  // Without a lock file nobody can tell whether the journal's writer is alive, but no
  // connection writes a file that is read-only on disk: a journal naming it belongs to a
  // commit that never finished, and the file must not be read until a writer has mended it.
  FJournal.SetDatabaseFileName(FFileName, static_cast<uint32_t>(FPageSize));
  const bool hot =
      FJournal.HeaderValid() && FJournal.Inspect(FFile.FileObject()) == TJournal::TState::Ours;
  FJournal.Close();
  if (hot) RaiseHotJournal();
}

bool TDiskMgr::CommitNeedsJournal() const {
  return FMultiUser && FUserMonitor && FFile.Journal() != nullptr &&
         FFile.Durability() != TDurability::Off && FFile.HasPendingWrites();
}

bool TDiskMgr::ImplicitTransactions() const {
  return FMultiUser && FUserMonitor && !FReadOnly && FFile.Journal() != nullptr &&
         FFile.Durability() != TDurability::Off;
}

void TDiskMgr::BeginImplicit() {
  FFile.StartTransaction();
  FImplicit = true;
  FImplicitHeld.clear();
  FImplicitReleased.clear();
}

void TDiskMgr::CommitImplicit() {
  FImplicit = false;
  FImplicitHeld.clear();
  std::vector<uint16_t> release;
  release.swap(FImplicitReleased);
  auto releaseLocks = [&] {
    for (const uint16_t tableID : release) FTableLockMgr->ReleaseLock(tableID);
  };
  const bool journaled = CommitNeedsJournal();
  try {
    if (journaled && !LockJournal(true)) {
      FFile.Rollback();
      RaiseDatabaseError(10249, "TDiskMgr.Commit", "Journal", this);
    }
    try {
      FFile.Commit();
    } catch (...) {
      if (journaled) UnlockJournal();
      throw;
    }
    if (journaled) UnlockJournal();
  } catch (...) {
    // The file is as it was before the implicit transaction: what anybody cached of its
    // changes is stale, and its locks go as they would have after a commit.
    try {
      releaseLocks();
    } catch (...) {
    }
    if (FOnImplicitRollback) {
      try {
        FOnImplicitRollback();
      } catch (...) {
      }
    }
    throw;
  }
  releaseLocks();
}
