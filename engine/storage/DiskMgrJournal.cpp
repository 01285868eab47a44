// TDiskMgr: commits through the rollback journal, and the recovery of a journal left hot by a
// writer that died in the middle of its commit.
#include "engine/storage/DBUserMonitor.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/LockFileLayout.h"
#include "engine/storage/VorErrors.h"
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
  if (FReadOnly) {
    RaiseDatabaseError(8449, "TDiskMgr.Open",
                       "The database was left in the middle of a commit and must be opened "
                       "for writing once to be repaired from its journal " +
                           FJournal.FileName(),
                       this);
  }
  FJournal.Recover(FFile.FileObject());
  FFile.DropCleanPages();
  if (FMapPageMgr) FMapPageMgr->Forget();
  return true;
}

bool TDiskMgr::CommitNeedsJournal() const {
  return FMultiUser && FUserMonitor && FFile.Journal() != nullptr &&
         FFile.Durability() != TDurability::Off && FFile.HasPendingWrites();
}
