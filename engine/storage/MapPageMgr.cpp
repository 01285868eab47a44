/*
 * Keeps the page map: each map page is read into MapBuffer, checked, changed there and written
 * back, and its free entries are threaded into a chain sorted by offset. To allocate,
 * FindFreePages unlinks a run of chained free entries and writes the page back; SetRunFlags or
 * SetMapEntryFlags then stores the owner's flags in those entries, appending a map page when a
 * page lies just beyond the mapped range. Walks along the chain of map pages are shortened by an
 * index of known addresses and free states, filled by Learn on every proven read or write.
 * HeaderRead must run after the header is read under a fresh lock, and HeaderReleased before that
 * lock is given back.
 */
#include "engine/storage/MapPageMgr.h"

#include <algorithm>

#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/GlobalHdr.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"

namespace {

constexpr const char* BadSegment = "Empty segment found is invalid";
constexpr const char* BadMapAddress = "Illegal map page address";
// Page addresses are 32-bit, so a page number whose address reaches 2^32 cannot exist.
constexpr uint64_t AddressSpace = uint64_t{1} << 32;

// The base-2 logarithm of a power of two, e.g. 4096 gives 12; the constructor's check makes it
// exact, so shifting by it equals dividing by the page size.
uint32_t ShiftOf(uint32_t pageSize) {
  uint32_t shift = 0;
  while (pageSize > 1) {
    pageSize >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

TMapPageMgr::TMapPageMgr(TDiskMgr& diskMgr, TGlobalHdr& globalHdr, uint32_t pageSize)
    : FEntriesPerMap(dbfile::EntriesPerMap(pageSize)),
      FPageShift(ShiftOf(pageSize)),
      FPageSize(pageSize),
      FMapBuffer(pageSize, 0),
      FDiskMgr(diskMgr),
      FGlobalHdr(globalHdr) {
  VOR_ASSERT(pageSize >= dbfile::MinPageSize && pageSize <= dbfile::MaxPageSize &&
                 (pageSize & (pageSize - 1)) == 0,
             "Invalid map page size", "vorDisk");
}

// Offsets come from links in the page: one that a check let through by mistake must not read
// or write past the buffer, where whatever lies there could pass for a free entry.
uint16_t TMapPageMgr::Entry(uint32_t offset) const {
  // The entry is two bytes, so its offset may be at most two below the buffer's end.
  VOR_ASSERT(offset <= FMapBuffer.size() - 2, "Map entry outside the page", "vorDisk");
  return le::GetU16(FMapBuffer.data() + offset);
}

void TMapPageMgr::SetEntry(uint32_t offset, uint16_t value) {
  VOR_ASSERT(offset <= FMapBuffer.size() - 2, "Map entry outside the page", "vorDisk");
  le::PutU16(FMapBuffer.data() + offset, value);
}

uint16_t TMapPageMgr::Head() const {
  return Entry(dbfile::MapFreeHeadOffset);
}

void TMapPageMgr::SetHead(uint16_t offset) {
  SetEntry(dbfile::MapFreeHeadOffset, offset);
}

uint32_t TMapPageMgr::MapIndex() const {
  return le::GetU32(FMapBuffer.data() + dbfile::MapIndexOffset);
}

uint32_t TMapPageMgr::NextMapPage() const {
  return le::GetU32(FMapBuffer.data() + dbfile::MapNextOffset);
}

void TMapPageMgr::ReadMap(uint32_t address, int64_t expectedIndex, const char* context,
                          const char* message) {
  // The address comes from the global header or the map page before: a bad one is damage
  // to the file, not a fault of the engine.
  if (!TryReadMap(address, expectedIndex)) RaiseDatabaseError(8962, context, message);
}

bool TMapPageMgr::TryReadMap(uint32_t address, int64_t expectedIndex) {
  // The sum is widened to 64 bits, so an address near 2^32 plus a page cannot wrap round and pass
  // the file-end check.
  if (address == 0 || address % FPageSize != 0 ||
      int64_t{address} + FPageSize > FDiskMgr.FileEnd()) {
    return false;
  }
  FDiskMgr.ReadBytes(address, FPageSize, FMapBuffer.data(), 0, 0);
  ++FMapPageReads;
  // The index proves that the link led to the map page expected next, so the chain of
  // map pages cannot run in a circle.
  const uint32_t index = MapIndex();
  // expectedIndex -1 is used when the index is unknown (FirstFreeMapPage), and then any map index
  // below MapPageCount is accepted.
  const bool valid =
      expectedIndex >= 0 ? index == expectedIndex : index < FGlobalHdr.MapPageCount();
  // Only a page that passed the check enters the index.
  if (valid) Learn(address);
  return valid;
}

void TMapPageMgr::WriteMap(uint32_t address) {
  FDiskMgr.WriteBytes(address, FPageSize, FMapBuffer.data(), 0, 0);
  Learn(address);
}

// Addresses learned for another FirstMapPage belong to another chain, so they are all dropped
// before this one is recorded.
void TMapPageMgr::Learn(uint32_t address) {
  const uint32_t firstMap = FGlobalHdr.FirstMapPage();
  if (firstMap != FIndexedFirstMap) {
    Forget();
    FIndexedFirstMap = firstMap;
  }
  const uint32_t index = MapIndex();
  // A page being added is one past the count until the caller raises it.
  if (index > FGlobalHdr.MapPageCount()) return;
  if (index >= FAddresses.size()) {
    FAddresses.resize(size_t{index} + 1, 0);
    FFreeStates.resize(size_t{index} + 1, TFreeState::Unknown);
  }
  FAddresses[index] = address;
  // An empty free chain (head 0) marks the page Full, which lets the searches skip it without
  // reading it.
  FFreeStates[index] = Head() != 0 ? TFreeState::HasFree : TFreeState::Full;
}

void TMapPageMgr::Forget() {
  FAddresses.clear();
  FFreeStates.clear();
  FLeftHeader.clear();
  FLeftFileEnd = -1;
}

// Three cases: a new first map page drops the whole index; a header or file end different from the
// one left here keeps the addresses but makes every free state Unknown; an unchanged one keeps
// everything.
void TMapPageMgr::HeaderRead() {
  const std::vector<uint8_t>& header = FGlobalHdr.Buffer;
  const int64_t fileEnd = FDiskMgr.FileEnd();
  if (FGlobalHdr.FirstMapPage() != FIndexedFirstMap) {
    Forget();
    FIndexedFirstMap = FGlobalHdr.FirstMapPage();
  } else if (header != FLeftHeader || fileEnd != FLeftFileEnd) {
    // Somebody else changed the map, or may have: which pages have free entries is unknown.
    std::fill(FFreeStates.begin(), FFreeStates.end(), TFreeState::Unknown);
  }
  // Map pages of a rolled-back growth are no longer there.
  const size_t count = FGlobalHdr.MapPageCount();
  if (FAddresses.size() > count) {
    FAddresses.resize(count);
    FFreeStates.resize(count);
  }
}

void TMapPageMgr::HeaderReleased() {
  // Snapshot compared by the next HeaderRead to tell whether anyone else changed the map in
  // between.
  FLeftHeader = FGlobalHdr.Buffer;
  FLeftFileEnd = FDiskMgr.FileEnd();
}

void TMapPageMgr::CheckLink(uint32_t offset, const char* context) const {
  // A link must be even, inside the entry area and leave room for a whole entry, and the entry it
  // names must carry the free bit; a link to an allocated entry means the chain is damaged.
  const bool inside =
      offset % 2 == 0 && offset >= dbfile::MapEntriesOffset && offset <= FPageSize - 2;
  if (!inside || (Entry(offset) & dbfile::MapEntryFree) == 0) {
    RaiseDatabaseError(8581, context, BadSegment);
  }
}

std::vector<uint16_t> TMapPageMgr::CollectFreeChain(const char* context) const {
  std::vector<uint16_t> chain;
  for (uint32_t offset = Head(); offset != 0; offset = Entry(offset) & dbfile::MapEntryLinkMask) {
    CheckLink(offset, context);
    // More links than entries means the chain runs in a circle.
    if (chain.size() == FEntriesPerMap) RaiseDatabaseError(8581, context, BadSegment);
    chain.push_back(static_cast<uint16_t>(offset));
  }
  return chain;
}

// Example: offsets {20, 16, 20} become head 16, entry 16 = Free|20 and entry 20 = Free|0; every
// entry keeps the free bit and holds the offset of the next one.
void TMapPageMgr::RewriteFreeChain(std::vector<uint16_t> offsets) {
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  SetHead(offsets.empty() ? 0 : offsets.front());
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint16_t next = i + 1 < offsets.size() ? offsets[i + 1] : 0;
    SetEntry(offsets[i], static_cast<uint16_t>(dbfile::MapEntryFree | next));
  }
}

void TMapPageMgr::SortFreeChain() {
  RewriteFreeChain(CollectFreeChain("TMapPageMgr.SortFreeChain"));
}

// The chain is ascending, so pages next to each other are next to each other in the chain as well,
// and a run shows as links that each step by 2. Example with entries at E, E+2, E+4 and E+10
// chained and count 3: the run E..E+4 is found, the head becomes E+10, and (E -
// MapEntriesOffset)/2 is returned.
int32_t TMapPageMgr::FindEmptyPagesInMap(uint32_t count) {
  const char* context = "TMapPageMgr.FindEmptyPagesInMap";
  const uint32_t head = Head();
  if (head == 0 || count == 0) return -1;
  CheckLink(head, context);
  uint32_t current = head;
  uint32_t runStart = head;
  uint32_t beforeRun = 0;  // the chained entry in front of the run, 0 when it starts at the head
  uint32_t runLength = 1;
  uint32_t links = 1;
  while (runLength < count) {
    const uint32_t next = Entry(current) & dbfile::MapEntryLinkMask;
    if (next == 0) return -1;
    CheckLink(next, context);
    // At most EntriesPerMap links can be real, so counting them stops a circular chain.
    if (++links > FEntriesPerMap) RaiseDatabaseError(8581, context, BadSegment);
    if (next == current + 2) {
      ++runLength;
    } else {
      // The run breaks here; the new run starts at next, and current becomes the link to repair
      // when it is taken.
      beforeRun = current;
      runStart = next;
      runLength = 1;
    }
    current = next;
  }
  const uint32_t after = Entry(current) & dbfile::MapEntryLinkMask;
  if (after != 0) CheckLink(after, context);
  // Only the run leaves the chain; free entries in front of it stay findable.
  if (beforeRun == 0) {
    SetHead(static_cast<uint16_t>(after));
  } else {
    SetEntry(beforeRun, static_cast<uint16_t>(dbfile::MapEntryFree | after));
  }
  return static_cast<int32_t>((runStart - dbfile::MapEntriesOffset) / 2);
}

uint32_t TMapPageMgr::SearchMapsForMapPage(uint32_t index) {
  const char* context = "TMapPageMgr.SearchMapsForMapPage";
  if (index >= FGlobalHdr.MapPageCount()) {
    RaiseDatabaseError(8581, context, "Map Page pageno invalid");
  }
  // The walk starts at the nearest map page known at or before the one sought.
  uint32_t k = std::min<uint32_t>(index, static_cast<uint32_t>(FAddresses.size()));
  while (k > 0 && KnownMapAddress(k) == 0) --k;
  uint32_t address = KnownMapAddress(k);
  if (address == 0 || !TryReadMap(address, k)) {
    // A known address that no longer proves its index makes the whole index doubtful, so it is
    // dropped and the walk starts again from the first map page.
    if (address != 0) Forget();
    k = 0;
    address = FGlobalHdr.FirstMapPage();
    ReadMap(address, 0, context, "Map Page address invalid");
  }
  // Each step is proven by its map index, so the walk takes at most index steps and cannot circle.
  while (k < index) {
    address = NextMapPage();
    ReadMap(address, ++k, context, "Map Page address invalid");
  }
  return address;
}

uint32_t TMapPageMgr::ReadNextMapPage(uint32_t index, bool bufferHoldsPrevious,
                                      const char* context) {
  // After a skipped page MapBuffer no longer holds page index - 1, so the page is found through
  // the index instead of the link.
  if (!bufferHoldsPrevious) return SearchMapsForMapPage(index);
  const uint32_t address = NextMapPage();
  ReadMap(address, index, context, BadMapAddress);
  return address;
}

uint32_t TMapPageMgr::SearchMapsForFirstEmptyMapPage() {
  const char* context = "TMapPageMgr.SearchMapsForFirstEmptyMapPage";
  const uint32_t count = FGlobalHdr.MapPageCount();
  bool previous = false;  // MapBuffer holds map page k - 1
  for (uint32_t k = 0; k < count; ++k) {
    // Unknown pages are read; only pages known to be full are skipped.
    if (FreeState(k) == TFreeState::Full) {
      previous = false;
      continue;
    }
    const uint32_t address = ReadNextMapPage(k, previous, context);
    previous = true;
    if (Head() != 0) return address;
  }
  return 0;
}

bool TMapPageMgr::SearchMapsForEmptyPages(uint32_t count, uint32_t& mapIndex, int32_t& entryIndex) {
  const char* context = "TMapPageMgr.SearchMapsForEmptyPages";
  const uint32_t mapCount = FGlobalHdr.MapPageCount();
  bool previous = false;
  for (uint32_t k = 0; k < mapCount; ++k) {
    if (FreeState(k) == TFreeState::Full) {
      previous = false;
      continue;
    }
    const uint32_t address = ReadNextMapPage(k, previous, context);
    previous = true;
    const int32_t found = FindEmptyPagesInMap(count);
    if (found >= 0) {
      // FindEmptyPagesInMap unlinked the run in MapBuffer only, so the page is written at once.
      WriteMap(address);
      mapIndex = k;
      entryIndex = found;
      return true;
    }
  }
  return false;
}

uint32_t TMapPageMgr::AddMapPage() {
  // The walk to page index - 1 raises 8581 when MapPageCount is 0, as index - 1 wraps round.
  const uint32_t index = FGlobalHdr.MapPageCount();
  // The chain is checked before the file grows.
  const uint32_t last = SearchMapsForMapPage(index - 1);
  std::vector<uint8_t> fresh(FPageSize, 0);
  le::PutU32(fresh.data() + dbfile::MapIndexOffset, index);
  // The new page is appended first because its address is needed for the link stored in the last
  // page.
  const uint32_t address = FDiskMgr.AppendPages(fresh.data(), 1, 0, 0);
  le::PutU32(FMapBuffer.data() + dbfile::MapNextOffset, address);
  WriteMap(last);
  FMapBuffer = std::move(fresh);
  return address;
}

void TMapPageMgr::UpdateFirstFreeMapPage(uint32_t mapAddress) {
  // When this page has no free entries left, the first one with any is sought again, and may be 0;
  // otherwise the header is set only if it named none, so an earlier page it names stays.
  if (Head() == 0) {
    FGlobalHdr.SetFirstFreeMapPage(SearchMapsForFirstEmptyMapPage());
  } else if (FGlobalHdr.FirstFreeMapPage() == 0) {
    FGlobalHdr.SetFirstFreeMapPage(mapAddress);
  }
}

uint32_t TMapPageMgr::SetEntriesInMap(uint16_t flags, uint32_t address, uint32_t count) {
  const char* context = "TMapPageMgr.SetMapEntryFlags";
  VOR_ASSERT(count >= 1 && address % FPageSize == 0, "Invalid page run in SetMapEntryFlags",
             "vorDisk");
  // Example: with shift 12 and E entries per map page, address 4096 * (E + 3) is page E + 3, in
  // map page 1 at entry 3.
  const uint32_t page = address >> FPageShift;
  const uint32_t mapIndex = page / FEntriesPerMap;
  const uint32_t firstEntry = page % FEntriesPerMap;
  VOR_ASSERT(uint64_t{firstEntry} + count <= FEntriesPerMap, "Page run crosses a map page",
             "vorDisk");
  const bool releasing = (flags & dbfile::MapEntryFree) != 0;
  const uint32_t mapCount = FGlobalHdr.MapPageCount();
  // Releasing needs an existing map page; allocating may name the page one past the last, which is
  // appended below.
  if (releasing ? mapIndex >= mapCount : mapIndex > mapCount) {
    RaiseDatabaseError(8581, context, "Error in setting map flags - mapping corrupted");
  }

  uint32_t added = 0;
  uint32_t mapAddress;
  if (mapIndex == mapCount) {
    added = AddMapPage();
    // Raised right after the append, as AddMapPage leaves that to its caller.
    FGlobalHdr.SetMapPageCount(mapCount + 1);
    mapAddress = added;
  } else {
    mapAddress = SearchMapsForMapPage(mapIndex);
  }

  const uint32_t first = dbfile::MapEntriesOffset + 2 * firstEntry;
  const uint32_t end = first + 2 * count;
  if (releasing) {
    // Freed entries join the existing chain; the sort and deduplication in RewriteFreeChain keep a
    // page freed twice from being chained twice.
    std::vector<uint16_t> chain = CollectFreeChain(context);
    for (uint32_t offset = first; offset < end; offset += 2) {
      chain.push_back(static_cast<uint16_t>(offset));
    }
    RewriteFreeChain(std::move(chain));
  } else {
    bool anyFree = false;
    for (uint32_t offset = first; offset < end; offset += 2) {
      anyFree = anyFree || (Entry(offset) & dbfile::MapEntryFree) != 0;
    }
    // Pages taken by FindFreePages are out of the chain already; any other free entry must
    // leave it, or the page could be handed out twice.
    if (anyFree) {
      std::vector<uint16_t> chain = CollectFreeChain(context);
      const size_t before = chain.size();
      std::erase_if(chain, [&](uint16_t offset) { return offset >= first && offset < end; });
      if (chain.size() != before) RewriteFreeChain(std::move(chain));
    }
    for (uint32_t offset = first; offset < end; offset += 2) SetEntry(offset, flags);
  }
  WriteMap(mapAddress);
  UpdateFirstFreeMapPage(mapAddress);
  return added;
}

void TMapPageMgr::EnterMapPages(const std::vector<uint32_t>& addresses) {
  // Each map page is entered as one page of its own, so entering it may add yet another map page,
  // which is entered the same way.
  for (const uint32_t address : addresses) SetMapEntryFlags(dbfile::UsageMap, address, 1);
}

void TMapPageMgr::SetMapEntryFlags(uint16_t flags, uint32_t address, uint32_t count) {
  const uint32_t added = SetEntriesInMap(flags, address, count);
  // The added map page is entered only after this change is written, since entering it reads other
  // map pages into MapBuffer.
  if (added != 0) EnterMapPages({added});
}

void TMapPageMgr::SetRunFlags(uint16_t flags, uint32_t address, uint32_t count) {
  if (count < 2) {
    SetMapEntryFlags(flags, address, count);
    return;
  }
  // Widened to 64 bits so that a long run cannot wrap round; the run must end within the 32-bit
  // address space.
  VOR_ASSERT(address % FPageSize == 0 && (uint64_t{count} << FPageShift) <= AddressSpace - address,
             "Invalid page run in SetRunFlags", "vorDisk");
  // Map pages added for a long run are entered once the whole run is mapped: they lie behind
  // it, possibly beyond the map page that the run's next piece is about to add.
  std::vector<uint32_t> added;
  uint32_t page = address >> FPageShift;
  while (count > 0) {
    // Each piece stops at the end of its map page. Example: a run of 5 starting at entry E - 2 is
    // split into 2 and 3.
    const uint32_t piece = std::min(count, FEntriesPerMap - page % FEntriesPerMap);
    const uint32_t mapPage = SetEntriesInMap(flags, page << FPageShift, piece);
    if (mapPage != 0) added.push_back(mapPage);
    page += piece;
    count -= piece;
  }
  EnterMapPages(added);
}

uint32_t TMapPageMgr::PageAddress(uint64_t pageNumber, const char* context) const {
  const uint64_t address = pageNumber << FPageShift;
  if (address >= AddressSpace) {
    RaiseDatabaseError(8581, context, "Error in setting map flags - mapping corrupted");
  }
  return static_cast<uint32_t>(address);
}

uint32_t TMapPageMgr::FindFreePages(uint32_t count) {
  const char* context = "TMapPageMgr.FindFreePages";
  // FirstFreeMapPage is tried first because it usually has free entries; only when it lacks a long
  // enough run are all map pages searched from the first.
  const uint32_t firstFree = FGlobalHdr.FirstFreeMapPage();
  if (firstFree == 0 || count == 0) return 0;
  ReadMap(firstFree, -1, context, BadMapAddress);
  uint32_t mapIndex = MapIndex();
  int32_t entry = FindEmptyPagesInMap(count);
  if (entry >= 0) {
    WriteMap(firstFree);
  } else if (!SearchMapsForEmptyPages(count, mapIndex, entry)) {
    return 0;
  }
  // Example: map page 2, entry 5 is page 2E + 5; its address is that number shifted by the page
  // shift.
  return PageAddress(uint64_t{mapIndex} * FEntriesPerMap + static_cast<uint32_t>(entry), context);
}

bool TMapPageMgr::Matches(uint16_t value, uint32_t target, bool matchUsage) const {
  // Unused (0) and free entries never belong to any owner.
  if (value == 0 || (value & dbfile::MapEntryFree) != 0) return false;
  // Entries hold owner * 16 + usage, so without matchUsage the usage bits are shifted away and
  // only the owner is compared; owner 5 with usage 2 is 82.
  return matchUsage ? value == target : uint32_t{value} >> 4 == target;
}

void TMapPageMgr::FreeOwnerPages(uint32_t owner, uint16_t usage, std::vector<uint32_t>& list,
                                 bool matchUsage) {
  const char* context = "TMapPageMgr.FreeOwnerPages";
  list.clear();
  const uint32_t target = matchUsage ? owner * 16 + usage : owner;
  uint32_t address = FGlobalHdr.FirstMapPage();
  const uint32_t mapCount = FGlobalHdr.MapPageCount();
  uint32_t firstWithFree = 0;
  // Every map page is read by following the links, each proven by its map index.
  for (uint32_t k = 0; k < mapCount; ++k) {
    ReadMap(address, k, context, BadMapAddress);
    std::vector<uint16_t> chain = CollectFreeChain(context);
    const size_t before = chain.size();
    for (uint32_t i = 0; i < FEntriesPerMap; ++i) {
      const uint32_t offset = dbfile::MapEntriesOffset + 2 * i;
      if (!Matches(Entry(offset), target, matchUsage)) continue;
      list.push_back(PageAddress(uint64_t{k} * FEntriesPerMap + i, context));
      // Matching pages are freed by adding their offsets to the chain; RewriteFreeChain then
      // stores them with the free bit.
      chain.push_back(static_cast<uint16_t>(offset));
    }
    if (chain.size() != before) {
      RewriteFreeChain(std::move(chain));
      // Only map pages that changed are written.
      WriteMap(address);
    }
    if (firstWithFree == 0 && Head() != 0) firstWithFree = address;
    address = NextMapPage();
  }
  // Left unchanged when no map page has free entries.
  if (firstWithFree != 0) FGlobalHdr.SetFirstFreeMapPage(firstWithFree);
}

void TMapPageMgr::ListOwnerPages(uint32_t owner, uint16_t usage, std::vector<uint32_t>& list,
                                 bool matchUsage) {
  const char* context = "TMapPageMgr.ListOwnerPages";
  list.clear();
  const uint32_t target = matchUsage ? owner * 16 + usage : owner;
  uint32_t address = FGlobalHdr.FirstMapPage();
  const uint32_t mapCount = FGlobalHdr.MapPageCount();
  // Same walk as FreeOwnerPages without changing anything, so the list comes out in page order.
  for (uint32_t k = 0; k < mapCount; ++k) {
    ReadMap(address, k, context, BadMapAddress);
    for (uint32_t i = 0; i < FEntriesPerMap; ++i) {
      if (Matches(Entry(dbfile::MapEntriesOffset + 2 * i), target, matchUsage)) {
        list.push_back(PageAddress(uint64_t{k} * FEntriesPerMap + i, context));
      }
    }
    address = NextMapPage();
  }
}
