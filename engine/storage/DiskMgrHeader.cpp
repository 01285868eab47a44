// TDiskMgr: the header lock protocol, the master key and security header, and byte transfers.
#include "engine/storage/DiskMgr.h"
#include "engine/storage/LockCollection.h"
#include "engine/storage/VorErrors.h"

namespace {

constexpr uint16_t HeaderTableID = 0;

}  // namespace

TGlobalHdr& TDiskMgr::Header(const char* context) {
  VOR_ASSERT(FGlobalHdr != nullptr, context, "vorDisk");
  return *FGlobalHdr;
}

TMapPageMgr& TDiskMgr::Map() {
  VOR_ASSERT(FMapPageMgr != nullptr, "The page map is used while the file is closed", "vorDisk");
  return *FMapPageMgr;
}

void TDiskMgr::ReadHeader() {
  if (!FHeaderLocked && !FHeaderWriteLocked) RaiseDatabaseError(10248, "TDiskMgr.ReadHeader");
  TGlobalHdr& header = Header("The global header is read while the file is closed");
  ReadBytes(header.FileOffset, header.Size, header.Buffer.data(), 0, 0);
  header.Dirty = false;
  header.Loaded = true;
  // The page map is told after every read so that what it keeps follows the header just loaded.
  if (FMapPageMgr) FMapPageMgr->HeaderRead();
}

// When no header lock is held, WriteLockHeader first reads the file's header into the buffer, so
// the bytes written are that freshly read copy.
void TDiskMgr::WriteHeader() {
  if (!FHeaderWriteLocked) WriteLockHeader();
  TGlobalHdr& header = Header("The global header is written while the file is closed");
  WriteBytes(header.FileOffset, header.Size, header.Buffer.data(), 0, 0);
  header.Dirty = false;
}

// Whether a lock was already held is taken before LockTable, so raising a read lock to a write
// lock does not re-read the header, and a buffer dirtied under the read lock keeps its changes.
// The flags are set before ReadHeader so that its lock check passes.
void TDiskMgr::WriteLockHeader() {
  const bool wasLocked = FHeaderLocked || FHeaderWriteLocked;
  LockTable(HeaderTableID, lkWrite);
  FHeaderWriteLocked = true;
  FHeaderLocked = true;
  if (wasLocked) return;
  try {
    ReadHeader();
  } catch (...) {
    // The buffer may be half read: nothing of it goes to the file.
    AbandonHeaderLock(false);
    throw;
  }
}

// FHeaderWriteLocked is left as it was, so a read lock asked for under a write lock keeps the
// write flag.
void TDiskMgr::ReadLockHeader() {
  const bool wasLocked = FHeaderLocked || FHeaderWriteLocked;
  LockTable(HeaderTableID, lkRead);
  FHeaderLocked = true;
  if (wasLocked) return;
  try {
    ReadHeader();
  } catch (...) {
    // The buffer may be half read: nothing of it goes to the file.
    AbandonHeaderLock(false);
    throw;
  }
}

// A dirty header held under only a read lock is written through WriteHeader, which raises the lock
// to write first. When UnlockTable raises, both flags stay set.
void TDiskMgr::UnlockHeader() {
  if (FGlobalHdr && FGlobalHdr->Dirty) WriteHeader();
  if (FMapPageMgr && (FHeaderLocked || FHeaderWriteLocked)) FMapPageMgr->HeaderReleased();
  UnlockTable(HeaderTableID);
  FHeaderLocked = false;
  FHeaderWriteLocked = false;
}

// The dirty header is written only under a write lock, since WriteHeader would otherwise try to
// take a lock in the middle of a failure.
void TDiskMgr::AbandonHeaderLock(bool writeDirty) noexcept {
  try {
    // The map pages written so far belong to this header; a write that fails is reported by
    // the failure that brought us here.
    if (writeDirty && FGlobalHdr && FGlobalHdr->Dirty && FHeaderWriteLocked) WriteHeader();
  } catch (...) {
  }
  try {
    UnlockTable(HeaderTableID);
  } catch (...) {
  }
  FHeaderLocked = false;
  FHeaderWriteLocked = false;
}

void TDiskMgr::SetMasterKey(const std::string& key) {
  FMasterKey = key.empty() ? std::string(DefaultMasterKey) : key;
  FFile.SetBlowKeyBuf(FMasterKey.data(), static_cast<int>(FMasterKey.size()));
}

// The record is rebuilt from the master key and the current time, then written with page flags 0:
// no page cache and no cipher.
void TDiskMgr::WriteSecurityHeader(TSecurityHeader& rec) {
  BuildSecurityHeader(FMasterKey, Now(), rec);
  WriteBytes(dbfile::SecurityHeaderOffset, dbfile::SecurityHeaderSize, rec.data(), 0, 0);
}

// The record is read uncached and uncoded, then checked against the master key now set.
void TDiskMgr::ReadSecurityHeader(TSecurityHeader& rec) {
  ReadBytes(dbfile::SecurityHeaderOffset, dbfile::SecurityHeaderSize, rec.data(), 0, 0);
  CheckSecurityHeader(rec, FMasterKey);
}

void TDiskMgr::ReadBytes(uint32_t address, uint32_t size, void* buffer, uint32_t pageFlags,
                         uint32_t tableID) {
  // TVorFile takes the same arguments in another order: buffer, address, flags, table, size.
  FFile.ReadCached(buffer, address, pageFlags, tableID, size);
}

void TDiskMgr::WriteBytes(uint32_t address, uint32_t size, const void* buffer, uint32_t pageFlags,
                          uint32_t tableID) {
  FFile.WriteCached(buffer, address, pageFlags, tableID, size);
}

void TDiskMgr::ReadPages(uint32_t address, uint32_t count, void* buffer, uint32_t pageFlags,
                         uint32_t tableID) {
  // The product is formed in 64 bits. For example, 1048576 pages of 4096 bytes give 2^32, which is
  // above UINT32_MAX and raises 8450 instead of wrapping to 0.
  const uint64_t size = uint64_t{count} * static_cast<uint32_t>(FPageSize);
  if (size > UINT32_MAX)
    RaiseDatabaseError(8450, "TDiskMgr.ReadPages", "Unable to seek for file read operation");
  ReadBytes(address, static_cast<uint32_t>(size), buffer, pageFlags, tableID);
}

void TDiskMgr::WritePages(uint32_t address, uint32_t count, const void* buffer, uint32_t pageFlags,
                          uint32_t tableID) {
  // Same 64-bit bound as ReadPages, so an oversized write is refused before anything reaches the
  // file.
  const uint64_t size = uint64_t{count} * static_cast<uint32_t>(FPageSize);
  if (size > UINT32_MAX)
    RaiseDatabaseError(8450, "TDiskMgr.WritePages", "Unable to seek for file write operation");
  WriteBytes(address, static_cast<uint32_t>(size), buffer, pageFlags, tableID);
}
