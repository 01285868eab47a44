/*
 * Holds the raw structures written during a transaction, keyed by start address in FBlocks and
 * listed in FWriteOrder, until Commit hands every Dirty block to WriteIO in first-write order.
 * Commit and Rollback raise 10257 unless StartTransaction, which checks both callbacks and empties
 * the cache, came first. Reads use a block starting at the address, else the file through ReadIO.
 * Blocks may overlap, so each write copies its bytes into every block it touches; the scans for
 * such neighbours start at LowestCandidate.
 */
#include "engine/storage/CacheBlockMgr.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/storage/VorErrors.h"

void TCacheBlockMgr::Open() {
  if (!ReadIO) RaiseDatabaseError(10065, "TCacheBlockMgr.Open", "ReadIO", this);
  if (!WriteIO) RaiseDatabaseError(10065, "TCacheBlockMgr.Open", "WriteIO", this);
  FReadCount = 0;
  FWriteCount = 0;
}

// Clear leaves any transaction, so the flag is set after it.
void TCacheBlockMgr::StartTransaction() {
  Open();
  Clear();
  FInTransaction = true;
}

// A block starting at s covers the address only if s + size > address. Example: largest block
// 4096, address 10000 gives 5905; a block at 5904 ends at 10000 and misses it. With no blocks the
// reach is 0 and scans begin at the address itself.
uint32_t TCacheBlockMgr::LowestCandidate(uint64_t address) const {
  const uint64_t reach = FMaxBlockSize == 0 ? 0 : FMaxBlockSize - 1;
  return static_cast<uint32_t>(address > reach ? address - reach : 0);
}

TCacheBlock* TCacheBlockMgr::FindBlock(uint32_t address) {
  auto exact = FBlocks.find(address);
  // With no block at the address the limit is the largest value, so any covering block raises
  // 8579.
  const uint64_t matchSequence =
      exact == FBlocks.end() ? std::numeric_limits<uint64_t>::max() : exact->second->Sequence;
  // Only a covering block written before the match counts, as a scan in write order would
  // meet it first.
  for (auto it = FBlocks.lower_bound(LowestCandidate(address));
       it != FBlocks.end() && it->first < address; ++it) {
    const TCacheBlock& b = *it->second;
    if (uint64_t{b.Address} + b.BlockSize > address && b.Sequence < matchSequence) {
      RaiseDatabaseError(8579, "TCacheBlockMgr.FindBlock", "", this);
    }
  }
  return exact == FBlocks.end() ? nullptr : exact->second.get();
}

// Data starts zeroed, and Sequence is the block's position in FWriteOrder. Raising FMaxBlockSize
// keeps later LowestCandidate scans wide enough to reach this block.
TCacheBlock* TCacheBlockMgr::AddBlock(uint32_t size, uint32_t address) {
  auto block = std::make_unique<TCacheBlock>();
  block->Data.assign(size, 0);
  block->Address = address;
  block->BlockSize = size;
  block->Sequence = FWriteOrder.size();
  TCacheBlock* b = block.get();
  FBlocks.emplace(address, std::move(block));
  FWriteOrder.push_back(b);
  FMaxBlockSize = std::max(FMaxBlockSize, size);
  return b;
}

void TCacheBlockMgr::ReadBlock(uint8_t* buffer, uint32_t tableID, uint32_t size, uint32_t address,
                               uint32_t /*flags*/) {
  ++FReadCount;
  const TCacheBlock* b = FindBlock(address);
  if (b == nullptr) {
    ReadIO(buffer, size, address);
    return;
  }
  // The flags argument is ignored; only table id and size must match.
  if (b->TableID != tableID || b->BlockSize != size) {
    RaiseDatabaseError(8581, "TCacheBlockMgr.ReadBlock", "CacheBlock invalid", this);
  }
  std::memcpy(buffer, b->Data.data(), size);
}

void TCacheBlockMgr::WriteBlock(const uint8_t* buffer, uint32_t tableID, uint32_t size,
                                uint32_t address, uint32_t flags) {
  ++FWriteCount;
  TCacheBlock* b = FindBlock(address);
  // A new block keeps the table id and flags of its first write; later writes must match its table
  // id and size.
  if (b == nullptr) {
    b = AddBlock(size, address);
    b->TableID = tableID;
    b->Flags = flags;
  } else if (b->TableID != tableID || b->BlockSize != size) {
    RaiseDatabaseError(8581, "TCacheBlockMgr.WriteBlock", "CacheBlock invalid", this);
  }
  std::memcpy(b->Data.data(), buffer, size);
  b->State = TCacheState::Dirty;
  // The block itself is skipped, since it was just filled.
  UpdatePending(buffer, address, size, b);
}

void TCacheBlockMgr::WriteRange(const uint8_t* buffer, uint32_t address, uint32_t count) {
  ++FWriteCount;
  UpdatePending(buffer, address, count);
  const uint64_t end = uint64_t{address} + count;
  std::vector<std::pair<uint64_t, uint64_t>> gaps;
  uint64_t at = address;
  // at is the first byte not yet known to be covered. Example: blocks [100,200) and [300,400),
  // write 150..450: the first moves at to 200, the second yields gap [200,300) and moves at to
  // 400, and the tail gap is [400,450).
  for (auto it = FBlocks.lower_bound(LowestCandidate(address));
       it != FBlocks.end() && it->first < end; ++it) {
    const uint64_t blockEnd = uint64_t{it->first} + it->second->BlockSize;
    if (blockEnd <= at) continue;
    if (it->first > at) gaps.emplace_back(at, it->first);
    at = std::max(at, blockEnd);
  }
  if (at < end) gaps.emplace_back(at, end);
  // Gaps are gathered before any block is added, so the new blocks never enter the scan that found
  // them.
  for (const auto& [from, to] : gaps) {
    TCacheBlock* b = AddBlock(static_cast<uint32_t>(to - from), static_cast<uint32_t>(from));
    std::memcpy(b->Data.data(), buffer + (from - address), to - from);
    b->State = TCacheState::Dirty;
  }
}

const TCacheBlock* TCacheBlockMgr::ExactBlock(uint32_t address, uint32_t size) const {
  const auto it = FBlocks.find(address);
  return it != FBlocks.end() && it->second->BlockSize == size ? it->second.get() : nullptr;
}

bool TCacheBlockMgr::Overlaps(uint64_t address, uint64_t count) const {
  const uint64_t end = address + count;
  for (auto it = FBlocks.lower_bound(LowestCandidate(address));
       it != FBlocks.end() && it->first < end; ++it) {
    if (uint64_t{it->first} + it->second->BlockSize > address) return true;
  }
  return false;
}

void TCacheBlockMgr::CopyPendingTo(uint8_t* buffer, uint64_t address, uint64_t count) const {
  const uint64_t end = address + count;
  // Overlapping blocks hold equal bytes, so the copy order does not change the result.
  for (auto it = FBlocks.lower_bound(LowestCandidate(address));
       it != FBlocks.end() && it->first < end; ++it) {
    const TCacheBlock& b = *it->second;
    const uint64_t from = std::max<uint64_t>(b.Address, address);
    const uint64_t to = std::min<uint64_t>(uint64_t{b.Address} + b.BlockSize, end);
    if (from < to) std::memcpy(buffer + (from - address), &b.Data[from - b.Address], to - from);
  }
}

void TCacheBlockMgr::UpdatePending(const uint8_t* data, uint64_t address, uint64_t count,
                                   const TCacheBlock* except) {
  const uint64_t end = address + count;
  for (auto it = FBlocks.lower_bound(LowestCandidate(address));
       it != FBlocks.end() && it->first < end; ++it) {
    TCacheBlock& b = *it->second;
    if (&b == except) continue;
    const uint64_t from = std::max<uint64_t>(b.Address, address);
    const uint64_t to = std::min<uint64_t>(uint64_t{b.Address} + b.BlockSize, end);
    if (from < to) std::memcpy(&b.Data[from - b.Address], data + (from - address), to - from);
  }
}

void TCacheBlockMgr::Commit() {
  if (!FInTransaction) RaiseDatabaseError(10257, "TCacheBlockMgr.Commit", "", this);
  // If a write raises, Clear is not reached and the blocks and transaction remain.
  for (const TCacheBlock* b : FWriteOrder) {
    if (b->State == TCacheState::Dirty) WriteIO(b->Data.data(), b->BlockSize, b->Address);
  }
  Clear();
}

void TCacheBlockMgr::Rollback() {
  if (!FInTransaction) RaiseDatabaseError(10257, "TCacheBlockMgr.Rollback", "", this);
  Clear();
}

void TCacheBlockMgr::Clear() {
  FWriteOrder.clear();
  FBlocks.clear();
  FMaxBlockSize = 0;
  FInTransaction = false;
}
