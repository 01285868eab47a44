/*
 * Implements the routing of every transfer. The constructor points the page cache's and block
 * cache's IO callbacks back at this object, so cache misses and flushes reach the file through
 * InternalReadPage, InternalWritePage, ReadPending and InternalWrite. Opening sizes both caches
 * from the file. ReadCached and WriteCached pick the page cache or the raw path through
 * RoutesToPageCache; raw transfers inside a transaction go to the block cache and are merged into
 * Dirty pages. StartTransaction opens the pending state, Commit writes pages then blocks
 * (journaled when set up), and a failure or Rollback discards every pending copy.
 */
#include "engine/storage/VorFile.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/DBLogger.h"
#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/VorErrors.h"
#include "platform/SystemInfo.h"

namespace {

// Bounds for the page-cache capacity that SetUpCaches derives from the file size.
constexpr uint32_t MinCachePages = 50;
constexpr uint32_t MaxCachePages = 1000;
// 2^32, one past the last 32-bit address.
constexpr int64_t AddressSpace = int64_t{1} << 32;

}  // namespace

TVorFile::TVorFile() {
  FPageCache.ReadIO = [this](uint8_t* data, uint32_t tableID, uint32_t address, uint32_t flags) {
    InternalReadPage(data, tableID, address, flags);
  };
  FPageCache.WriteIO = [this](const uint8_t* data, uint32_t tableID, uint32_t address,
                              uint32_t flags) { InternalWritePage(data, tableID, address, flags); };
  // Lets the cache turn a slot's bytes from one table's and flags' deciphered form into another's,
  // by way of the file form.
  FPageCache.RecodeIO = [this](uint8_t* data, uint32_t fromTableID, uint32_t fromFlags,
                               uint32_t toTableID, uint32_t toFlags) {
    RecodePage(data, fromTableID, fromFlags, toTableID, toFlags);
  };
  // A block-cache miss must still see pending bytes that lie in other blocks or pages.
  FBlockCache.ReadIO = [this](uint8_t* data, uint32_t count, uint32_t address) {
    ReadPending(data, count, address);
  };
  FBlockCache.WriteIO = [this](const uint8_t* data, uint32_t count, uint32_t address) {
    InternalWrite(data, count, address);
  };
}

TVorFile::~TVorFile() {
  Close();
}

platform::Share TVorFile::ShareMode() const {
  // Denying both reading and writing is asked of the platform as exclusive access.
  if (FShareDenyWrite && FShareDenyRead) return platform::Share::Exclusive;
  if (FShareDenyWrite) return platform::Share::DenyWrite;
  if (FShareDenyRead) return platform::Share::DenyRead;
  return platform::Share::DenyNone;
}

void TVorFile::SetPageSize(uint32_t pageSize) {
  // The caches and CryptBuffer are sized by the page size when the file is opened or created.
  VOR_ASSERT(!IsOpen(), "Page size changed on an open file", "vorFile");
  FPageSize = pageSize;
}

void TVorFile::SetXORKeyBuf(const void* key, int length) {
  FCrypt.SetXORKeyBuf(key, length, IsOpen());
}

void TVorFile::SetBlowKeyBuf(const void* key, int length) {
  FCrypt.SetBlowKeyBuf(key, length);
}

void TVorFile::SetUpCaches() {
  // A failed size query (negative) counts as an empty file, giving the minimum capacity.
  const int64_t size = std::max<int64_t>(FFile.Size(), 0);
  // A quarter of the file's pages, clamped: a 40 MB file with 4096-byte pages has 10240 pages, so
  // 2560, clamped to 1000; a 100 KB file gives 6, raised to 50.
  const int64_t pages = size / FPageSize / 4;
  const auto capacity =
      static_cast<uint32_t>(std::clamp<int64_t>(pages, MinCachePages, MaxCachePages));
  FPageCache.Open(capacity, FPageSize);
  FBlockCache.Open();
  FCryptBuffer.assign(FPageSize, 0);
}

int TVorFile::CreateVorFile(const std::string& name) {
  Close();
  if (!FFile.Create(name, ShareMode())) return -1;
  // With page size 0 the file is created without caches; OpenVorFile raises instead.
  if (FPageSize > 0) SetUpCaches();
  return Handle();
}

int TVorFile::OpenVorFile(const std::string& name) {
  const char* context = "TVorFile.OpenVorFile";
  if (FPageSize == 0) {
    RaiseDatabaseError(8581, context, "Database page size not set on opening", this);
  }
  if (!FCrypt.HasXORKey())
    RaiseDatabaseError(8581, context, "Crypt key not set before opening", this);
  // ReleaseFile rather than Close, so the keys just checked stay set.
  ReleaseFile();
  platform::Access access = platform::Access::Read;
  // With neither access flag set the file is opened read-only.
  if (FReadAccess && FWriteAccess) {
    access = platform::Access::ReadWrite;
  } else if (FWriteAccess) {
    access = platform::Access::Write;
  }
  if (!FFile.Open(name, access, ShareMode())) {
    RaiseDatabaseError(
        8449, context,
        "Unable to open file. Error type of: " + platform::ErrorText(FFile.LastError()), this);
  }
  SetUpCaches();
  return Handle();
}

void TVorFile::ReleaseFile() {
  FPageCache.Clear();
  FBlockCache.Clear();
  // Any pending transaction is dropped, not committed.
  FInTransaction = false;
  FAppendPosition = 0;
  FFile.Close();
  FCryptBuffer = {};
}

void TVorFile::Close() {
  ReleaseFile();
  FCrypt.ClearKeys();
}

bool TVorFile::RoutesToPageCache(uint32_t flags) const {
  // Only the page cache enciphers: an enciphered page that bypassed it would reach the disk
  // plain and be read back as if deciphered.
  return (flags & PageFlagCached) != 0 && (FUseCache || FInTransaction || IsCryptFlags(flags));
}

void TVorFile::ReadBytes(uint8_t* buffer, uint32_t address, uint32_t count) {
  if (FInTransaction) {
    // Pending copies agree wherever they overlap, so a read of any shape sees the last write.
    if (const TCacheBlock* block = FBlockCache.ExactBlock(address, count)) {
      std::memcpy(buffer, block->Data.data(), count);
    } else {
      ReadPending(buffer, count, address);
    }
  } else {
    InternalRead(buffer, count, address);
  }
}

void TVorFile::WriteBytes(const uint8_t* buffer, uint32_t address, uint32_t count) {
  if (FInTransaction) {
    FBlockCache.WriteRange(buffer, address, count);
    MergeIntoDirtyPages(buffer, address, count);
  } else {
    InternalWrite(buffer, count, address);
  }
  // A cached copy of these bytes is stale now; pages of table data released by a raw zero
  // page are the usual case.
  FPageCache.InvalidateRange(address, count);
}

void TVorFile::ReadRaw(void* buffer, uint32_t address, uint32_t count) {
  if (count == 0) return;
  // A zero count returns before the range check, so any address is accepted for it.
  CheckRange(address, count, false, "TVorFile.InternalRead");
  ReadBytes(static_cast<uint8_t*>(buffer), address, count);
}

void TVorFile::WriteRaw(const void* buffer, uint32_t address, uint32_t count) {
  if (count == 0) return;
  CheckRange(address, count, true, "TVorFile.InternalWrite");
  WriteBytes(static_cast<const uint8_t*>(buffer), address, count);
}

void TVorFile::WriteRawPage(uint32_t address, const void* buffer) {
  WriteRaw(buffer, address, FPageSize);
}

void TVorFile::ReadCached(void* buffer, uint32_t address, uint32_t flags, uint32_t tableID,
                          uint32_t count) {
  // An out-of-range table id is only logged; the transfer still goes on.
  if (tableID >= dbfile::TableIDLimit) EngineLogger().Log("VorFile", "Invalid table id");
  if (count == 0) return;
  CheckRange(address, count, false, "TVorFile.InternalRead");
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (RoutesToPageCache(flags)) {
    FPageCache.ReadPages(bytes, tableID, count, address, flags);
  } else {
    ReadBytes(bytes, address, count);
  }
}

TPageView TVorFile::ViewCached(uint32_t address, uint32_t flags, uint32_t tableID, uint32_t count) {
  // Unlike ReadCached, a bad table id, an empty count or a raw route yields an empty view instead
  // of a read.
  if (tableID >= dbfile::TableIDLimit || count == 0 || !RoutesToPageCache(flags)) return {};
  CheckRange(address, count, false, "TVorFile.InternalRead");
  return FPageCache.PinPages(tableID, count, address, flags);
}

void TVorFile::WriteCached(const void* buffer, uint32_t address, uint32_t flags, uint32_t tableID,
                           uint32_t count) {
  if (tableID >= dbfile::TableIDLimit) EngineLogger().Log("VorFile", "Invalid table id");
  if (count == 0) return;
  CheckRange(address, count, true, "TVorFile.InternalWrite");
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (RoutesToPageCache(flags)) {
    FPageCache.WritePages(bytes, tableID, count, address, flags);
    // Blocks pending over the same bytes take the page's file form, so both copies stay equal.
    if (FInTransaction) UpdateBlocksFromPages(address, count);
  } else {
    WriteBytes(bytes, address, count);
  }
}

uint32_t TVorFile::SeekAndAppendVorFile(const void* buffer, uint32_t count, uint32_t flags,
                                        uint32_t tableID) {
  const int64_t e = FileEnd();
  // Wrapping past 4 GB would overwrite the start of the file.
  if (e < 0 || e + count > AddressSpace || (count == 0 && e >= AddressSpace)) {
    RaiseDatabaseError(9600, "TVorFile.SeekAndAppendVorFile", "", this);
  }
  const auto address = static_cast<uint32_t>(e);
  WriteCached(buffer, address, flags, tableID, count);
  // Outside a transaction FileEnd reads the file size again, so nothing needs tracking.
  if (FInTransaction) FAppendPosition += count;
  return address;
}

int64_t TVorFile::FileEnd() {
  if (!FInTransaction) return FFile.Size();
  // StartTransaction takes no lock, so other connections may append until this transaction
  // holds the header lock (and, holding it to commit, appends itself). Until its first append
  // its end is the file's, or it would append over their pages.
  if (FAppendPosition == FSizeAtStart) {
    const int64_t size = FFile.Size();
    if (size > FSizeAtStart) FSizeAtStart = FAppendPosition = size;
  }
  return FAppendPosition;
}

void TVorFile::StartTransaction() {
  if (FInTransaction) RaiseDatabaseError(10256, "TVorFile.StartTransaction", "", this);
  FPageCache.StartTransaction();
  FBlockCache.StartTransaction();
  // FSizeAtStart equal to AppendPosition marks "no append yet" for FileEnd and HasPendingWrites.
  FAppendPosition = FFile.Size();
  FSizeAtStart = FAppendPosition;
  FInTransaction = true;
}

void TVorFile::WritePending() {
  FPageCache.Commit();
  FBlockCache.Commit();
}

bool TVorFile::HasPendingWrites() const {
  // An append counts even when its pages are not Dirty in the cache.
  return FPageCache.HasDirtyPages() || FBlockCache.Count() > 0 || FAppendPosition > FSizeAtStart;
}

std::vector<TJournal::TRange> TVorFile::PendingRanges() const {
  std::vector<TJournal::TRange> ranges;
  for (int32_t i = 0; i < FPageCache.Count(); ++i) {
    const TCachePage& page = FPageCache.Page(i);
    // Dirty pages are journaled whole, blocks by their own size.
    if (page.State == TCacheState::Dirty) ranges.push_back({page.Address, FPageSize});
  }
  for (int32_t i = 0; i < FBlockCache.Count(); ++i) {
    const TCacheBlock& block = FBlockCache.Block(i);
    ranges.push_back({block.Address, block.BlockSize});
  }
  return ranges;
}

void TVorFile::WritePendingDurably() {
  const bool journaled =
      FJournal != nullptr && FDurability != TDurability::Off && HasPendingWrites();
  if (!journaled) {
    WritePending();
    return;
  }
  // The journal is written before the first pending byte reaches the file.
  FJournal->Write(FFile, PendingRanges());
  try {
    WritePending();
    // The flush puts the file on disk before the journal is invalidated below.
    if (!FFile.Flush()) {
      RaiseDatabaseError(9218, "TVorFile.Commit", "Unable to complete file write operation", this);
    }
  } catch (...) {
    // Whatever reached the file goes back; when even that fails, the journal stays hot for
    // the next open.
    try {
      FJournal->Recover(FFile);
    } catch (...) {
    }
    throw;
  }
  // Passes whether durability is Full.
  FJournal->Invalidate(FDurability == TDurability::Full);
}

void TVorFile::DropCleanPages() {
  for (int32_t i = 0; i < FPageCache.Count(); ++i) {
    const TCachePage& page = FPageCache.Page(i);
    if (page.State == TCacheState::Clean) FPageCache.Invalidate(page.Address);
  }
}

void TVorFile::DiscardPending() {
  // Done before the rollbacks: it walks the block cache's pending blocks and the appended range,
  // which the rollbacks and EndTransaction clear.
  DropPagesReadFromPending();
  if (FPageCache.InTransaction()) FPageCache.Rollback();
  if (FBlockCache.InTransaction()) FBlockCache.Rollback();
}

void TVorFile::EndTransaction() {
  FAppendPosition = 0;
  FInTransaction = false;
}

void TVorFile::Commit() {
  if (!FInTransaction) RaiseDatabaseError(10257, "TVorFile.Commit", "", this);
  try {
    WritePendingDurably();
  } catch (...) {
    // The file is partly written; no cache may keep claiming what it holds.
    DiscardPending();
    // The transaction ends even on failure, so the next StartTransaction does not raise 10256.
    EndTransaction();
    throw;
  }
  EndTransaction();
}

void TVorFile::Rollback() {
  if (!FInTransaction) RaiseDatabaseError(10257, "TVorFile.Rollback", "", this);
  DiscardPending();
  EndTransaction();
}

bool TVorFile::CopyVorFile(const std::string& target) {
  const char* context = "TVorFile.CopyVorFile";
  if (!IsOpen()) RaiseDatabaseError(8449, context, "", this);
  if (FFile.Size() < 0) {
    RaiseDatabaseError(8450, context, "The file could not be positioned for copying", this);
  }
  platform::File copy;
  if (!copy.Create(target, platform::Share::DenyNone)) {
    RaiseDatabaseError(8450, context, "The file could not be copied correctly", this);
  }
  constexpr uint32_t ChunkSize = 4096;
  std::vector<uint8_t> chunk(ChunkSize);
  // A 10000-byte file is read as 4096, 4096 and 1808 bytes; the short read ends the loop. An exact
  // multiple ends on a read of 0.
  uint64_t offset = 0;
  for (;;) {
    const int64_t got = FFile.ReadAt(offset, chunk.data(), ChunkSize);
    // A short write or a failed read stops the loop early; the size check below then raises.
    if (got > 0 && copy.WriteAt(offset, chunk.data(), static_cast<size_t>(got)) != got) break;
    if (got < static_cast<int64_t>(ChunkSize)) break;
    offset += ChunkSize;
  }
  // Inside a transaction FileEnd is the append position, so a transaction that has appended makes
  // this check fail.
  if (copy.Size() != FileEnd()) {
    RaiseDatabaseError(8450, context, "The file could not be copied correctly", this);
  }
  return true;
}
