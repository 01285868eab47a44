/*
 * Keeps table pages of one size in shared slots, each Empty, Clean or Dirty, with the address
 * index, LRU list, empty set and dirty set kept in step by Retag. ReadPages, PinPages and
 * WritePages split a request into pages and get each through Acquire, which finds, loads, recodes
 * or takes a free slot. Outside a transaction writes go straight to WriteIO; inside one, pages
 * stay Dirty until Commit writes them or Rollback empties them, after which Shrink gives back the
 * pages grown meanwhile. Open must come first, as it sets the page size and slots.
 */
#include "engine/storage/CacheMgr.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/VorErrors.h"
#include "platform/Exception.h"

// Clear runs first, so a failed check leaves an empty cache.
void TCacheMgr::Open(uint32_t capacity, uint32_t pageSize) {
  Clear();
  FUseCounter = 0;
  FCapacity = capacity;
  FPageSize = pageSize;
  if (!ReadIO) RaiseDatabaseError(10065, "TCacheMgr.Open", "ReadIO", this);
  if (!WriteIO) RaiseDatabaseError(10065, "TCacheMgr.Open", "WriteIO", this);
  VOR_ASSERT(pageSize > 0, "Cache page size is 0", "vorCache");
  // The two's complement of the page size: 4096 gives 0xFFFFF000, a page-start mask only for
  // powers of two; PageStart uses the remainder instead.
  FAddressMask = 0u - pageSize;
  FPages.reserve(capacity);
  FIndex.reserve(capacity * 2);
  for (uint32_t i = 0; i < capacity; ++i) AddPage();
  FHits = 0;
  FMisses = 0;
}

int32_t TCacheMgr::FindPage(uint32_t address) const {
  auto it = FIndex.find(address);
  return it == FIndex.end() ? -1 : it->second;
}

const TCachePage* TCacheMgr::FindDirtyPage(uint32_t address) const {
  const int32_t i = FindPage(address);
  if (i < 0 || FPages[i]->State != TCacheState::Dirty) return nullptr;
  return FPages[i].get();
}

TCachePage* TCacheMgr::FindDirtyPageToChange(uint32_t address) {
  const int32_t i = FindPage(address);
  if (i < 0 || FPages[i]->State != TCacheState::Dirty) return nullptr;
  Detach(i);
  FPages[i]->CheckTag = 0;
  return FPages[i].get();
}

// Only a pinned page is copied; views keep the old page alive through their shared pointers, and
// the slot index, so LRU, index and sets, stays unchanged.
void TCacheMgr::Detach(int32_t index) {
  std::shared_ptr<TCachePage>& p = FPages[index];
  if (p->Pins == 0) return;
  auto fresh = std::make_shared<TCachePage>(FPageSize);
  std::memcpy(fresh->Data.get(), p->Data.get(), FPageSize);
  fresh->Address = p->Address;
  fresh->TableID = p->TableID;
  fresh->LastUse = p->LastUse;
  fresh->State = p->State;
  fresh->Flags = p->Flags;
  p = std::move(fresh);
}

int32_t TCacheMgr::AddPage() {
  int32_t i = Count();
  FPages.push_back(std::make_shared<TCachePage>(FPageSize));
  FLruPos.emplace_back();
  FEmpty.insert(i);
  return i;
}

// Lowest Empty index first, then the least recently used unpinned Clean page, which keeps its old
// tag until the caller loads or retags it.
int32_t TCacheMgr::GetNextEmptyPage() {
  if (!FEmpty.empty()) return *FEmpty.begin();
  // Evicting inside a transaction would lose the chance to roll a Clean page back cheaply;
  // with every page Dirty there is nothing to evict.
  if (FInTransaction) return AddPage();
  // Pinned pages stay; they are few (the nodes that readers stand on).
  for (const int32_t i : FLru) {
    if (FPages[i]->Pins == 0) return i;
  }
  return AddPage();
}

// Example: reusing a Clean page at 8192 for 16384 as Clean keeps its LRU place (the state is
// unchanged) and only re-keys the index.
void TCacheMgr::Retag(int32_t index, uint32_t address, uint32_t tableID, uint32_t flags,
                      TCacheState state) {
  TCachePage& p = *FPages[index];
  const TCacheState old = p.State;
  const bool wasIndexed = old != TCacheState::Empty;
  const bool willIndex = state != TCacheState::Empty;
  const bool moves = p.Address != address;
  if (old != state) {
    if (old == TCacheState::Clean) FLru.erase(FLruPos[index]);
    if (old == TCacheState::Empty) FEmpty.erase(index);
    if (old == TCacheState::Dirty) FDirty.erase(index);
  }
  if (wasIndexed && (!willIndex || moves)) FIndex.erase(p.Address);
  if (willIndex && (!wasIndexed || moves)) {
    auto [it, added] = FIndex.emplace(address, index);
    VOR_ASSERT(added, "Two cache pages for one address", "vorCache");
  }
  if (old != state) {
    if (state == TCacheState::Clean) FLruPos[index] = FLru.insert(FLru.end(), index);
    if (state == TCacheState::Empty) FEmpty.insert(index);
    if (state == TCacheState::Dirty) FDirty.insert(index);
  }
  p.Address = address;
  p.TableID = tableID;
  p.Flags = flags;
  p.State = state;
}

void TCacheMgr::Touch(int32_t index) {
  TCachePage& p = *FPages[index];
  // The counter only grows and each touched Clean page goes to the back, so the LRU list stays
  // sorted by LastUse; Dirty pages get a LastUse for Commit.
  p.LastUse = FUseCounter++;
  if (p.State == TCacheState::Clean) FLru.splice(FLru.end(), FLru, FLruPos[index]);
}

void TCacheMgr::Load(int32_t index, uint32_t address, uint32_t tableID, uint32_t flags) {
  ++FMisses;
  Detach(index);
  FPages[index]->CheckTag = 0;
  try {
    ReadIO(FPages[index]->Data.get(), tableID, address, flags);
  } catch (...) {
    MakeEmpty(index);
    throw;
  }
  Retag(index, address, tableID, flags, TCacheState::Clean);
}

int32_t TCacheMgr::Acquire(uint32_t address, uint32_t tableID, uint32_t flags, bool wholeWrite) {
  int32_t i = FindPage(address);
  if (i < 0) {
    i = GetNextEmptyPage();
    if (wholeWrite) {
      ++FHits;
    } else {
      Load(i, address, tableID, flags);
    }
    return i;
  }
  TCachePage& p = *FPages[i];
  // Only the table id is compared; other flags alone do not reload the page.
  if (p.TableID == tableID || wholeWrite) {
    ++FHits;
  } else if (p.State == TCacheState::Dirty) {
    // The file does not hold this page yet: re-reading it would lose the pending change.
    ++FMisses;
    if (RecodeIO) {
      Detach(i);
      TCachePage& q = *FPages[i];
      q.CheckTag = 0;
      RecodeIO(q.Data.get(), q.TableID, q.Flags, tableID, flags);
    }
    Retag(i, address, tableID, flags, TCacheState::Dirty);
  } else {
    Load(i, address, tableID, flags);
  }
  return i;
}

void TCacheMgr::ReadPages(uint8_t* buffer, uint32_t tableID, uint32_t count, uint32_t address,
                          uint32_t flags) {
  // Example with 4096-byte pages: address 5000, count 5000 copies 3192 bytes from page 4096 at
  // offset 904, then 1808 from page 8192.
  VOR_ASSERT(uint64_t{address} + count <= uint64_t{1} << 32, "Cache read beyond 4 GB", "vorCache");
  uint32_t a = PageStart(address);
  uint32_t o = address - a;
  while (count > 0) {
    const uint32_t n = std::min(FPageSize - o, count);
    const int32_t i = Acquire(a, tableID, flags, false);
    std::memcpy(buffer, FPages[i]->Data.get() + o, n);
    Touch(i);
    buffer += n;
    count -= n;
    a += FPageSize;
    o = 0;
  }
}

TPageView TCacheMgr::PinPages(uint32_t tableID, uint32_t count, uint32_t address, uint32_t flags) {
  const uint32_t a = PageStart(address);
  const uint32_t o = address - a;
  // Offset 904 in a 4096-byte page fits at most 3192 bytes; 3193 gives an empty view.
  if (count == 0 || count > FPageSize - o) return {};
  const int32_t i = Acquire(a, tableID, flags, false);
  Touch(i);
  return TPageView(FPages[i], o, o == 0 && count == FPageSize);
}

void TCacheMgr::WritePages(const uint8_t* buffer, uint32_t tableID, uint32_t count,
                           uint32_t address, uint32_t flags) {
  VOR_ASSERT(uint64_t{address} + count <= uint64_t{1} << 32, "Cache write beyond 4 GB", "vorCache");
  uint32_t a = PageStart(address);
  uint32_t o = address - a;
  while (count > 0) {
    const uint32_t n = std::min(FPageSize - o, count);
    // n equals the page size only when o is 0, so only a whole-page write skips the read, and the
    // slot is retagged to a below.
    const int32_t i = Acquire(a, tableID, flags, n == FPageSize);
    Detach(i);
    TCachePage& p = *FPages[i];
    p.CheckTag = 0;
    std::memcpy(p.Data.get() + o, buffer, n);
    if (FInTransaction) {
      // Dirty, the page leaves the LRU list and cannot be evicted until Commit or Rollback.
      Retag(i, a, tableID, flags, TCacheState::Dirty);
    } else {
      try {
        WriteIO(p.Data.get(), tableID, a, flags);
      } catch (...) {
        // Neither the old nor the new bytes are known to be on disk.
        MakeEmpty(i);
        throw;
      }
      Retag(i, a, tableID, flags, TCacheState::Clean);
    }
    Touch(i);
    buffer += n;
    count -= n;
    a += FPageSize;
    o = 0;
  }
}

void TCacheMgr::Invalidate(uint32_t address) {
  const int32_t i = FindPage(PageStart(address));
  // Dirty pages stay, since the file does not hold their bytes yet.
  if (i >= 0 && FPages[i]->State == TCacheState::Clean) MakeEmpty(i);
}

void TCacheMgr::InvalidateTable(uint32_t tableID) {
  for (int32_t i = 0; i < Count(); ++i) {
    const TCachePage& p = *FPages[i];
    if (p.State == TCacheState::Clean && p.TableID == tableID) MakeEmpty(i);
  }
}

void TCacheMgr::InvalidateRange(uint64_t address, uint64_t count) {
  if (count == 0 || FPageSize == 0 || FIndex.empty()) return;
  const uint64_t end = std::min(address + count, uint64_t{1} << 32);
  // The start is rounded down to its page; address 5000, count 4000 with 4096-byte pages visits
  // 4096 and 8192.
  for (uint64_t a = address - address % FPageSize; a < end; a += FPageSize) {
    Invalidate(static_cast<uint32_t>(a));
  }
}

void TCacheMgr::Commit() {
  if (!FInTransaction) RaiseDatabaseError(10257, "TCachePage.Commit", "", this);
  // All writes first: should one fail, every page stays Dirty for the caller to discard.
  for (int32_t i : FDirty) {
    const TCachePage& p = *FPages[i];
    WriteIO(p.Data.get(), p.TableID, p.Address, p.Flags);
  }
  // The pages join the LRU list by their last use, as if they had been Clean all along.
  std::vector<int32_t> written(FDirty.begin(), FDirty.end());
  std::sort(written.begin(), written.end(),
            [this](int32_t x, int32_t y) { return FPages[x]->LastUse < FPages[y]->LastUse; });
  std::list<int32_t> clean;
  for (int32_t i : written) {
    // merge needs both lists sorted by LastUse and moves nodes without invalidating them, so these
    // positions stay valid in FLru. The state is set directly, as Retag would append out of order;
    // Clean and Dirty pages are both indexed, so the index is unchanged.
    FLruPos[i] = clean.insert(clean.end(), i);
    FPages[i]->State = TCacheState::Clean;
  }
  FDirty.clear();
  FLru.merge(clean,
             [this](int32_t x, int32_t y) { return FPages[x]->LastUse < FPages[y]->LastUse; });
  Shrink();
  FInTransaction = false;
}

void TCacheMgr::Rollback() {
  if (!FInTransaction) RaiseDatabaseError(10257, "TCacheMgr.Rollback", "", this);
  while (!FDirty.empty()) MakeEmpty(*FDirty.begin());
  Shrink();
  FInTransaction = false;
}

void TCacheMgr::Shrink() {
  // Capacity 100 keeps 102 pages, but 103 drop to 100. Pages go from the end so every other index
  // stays valid.
  if (Count() < static_cast<int64_t>(FCapacity) + 3) return;
  while (Count() > static_cast<int64_t>(FCapacity)) {
    const int32_t i = Count() - 1;
    VOR_ASSERT(FPages[i]->State != TCacheState::Dirty, "Shrinking a dirty cache page", "vorCache");
    MakeEmpty(i);
    // MakeEmpty put the index into the empty set; it must leave before the slot does.
    FEmpty.erase(i);
    FPages.pop_back();
    FLruPos.pop_back();
  }
}

void TCacheMgr::Clear() {
  FPages.clear();
  FLruPos.clear();
  FIndex.clear();
  FLru.clear();
  FEmpty.clear();
  FDirty.clear();
  FInTransaction = false;
}
