// The page map: one 16-bit entry per page of the file, kept in a chain of map pages
// (layout in DatabaseFileLayout.h). Each map page also threads its free entries into a free
// chain, kept in ascending offset order after every change.
//
// Invariants:
// - The truth is on disk and in the global header. Besides MapBuffer, the map page last read,
//   the manager keeps a map index: the address of each map page it has met (by map index) and
//   whether it last saw the page with free entries or full. Every page is still read before
//   it is used or changed; the index only spares the walks along the chain that would find
//   it, and the reads of pages known to be full when a map page with free entries is sought.
//   So allocation reads about one map page however many the file has.
// - The index follows other connections and processes through the global header: it is
//   checked whenever the header is read under a fresh lock (HeaderRead). Addresses of map
//   pages never change while FirstMapPage stays, so they are kept up to MapPageCount; what
//   the index knows of free entries is dropped as soon as the header or the file end differs
//   from what this manager left at its last unlock (HeaderReleased), and after a rollback.
//   An address read from the index is proven by the map index stored in its page, and a page
//   that does not prove it sends the search back to the chain.
// - All map changes happen under the header write lock (TDiskMgr), so map pages change in
//   one process at a time.
// - Map pages are untrusted: every chain link and map page address is checked before use,
//   a free chain is followed for at most EntriesPerMap links and the map-page chain for at
//   most MapPageCount pages; a damaged free chain raises 8581, a map page address that
//   leads nowhere or to the wrong page 8962.
// - A page is never handed out while its entry is allocated, and every free entry of a map
//   page that this manager writes is in that page's free chain.
#pragma once

#include <cstdint>
#include <vector>

class TDiskMgr;
class TGlobalHdr;

class TMapPageMgr {
 public:
  TMapPageMgr(TDiskMgr& diskMgr, TGlobalHdr& globalHdr, uint32_t pageSize);
  TMapPageMgr(const TMapPageMgr&) = delete;
  TMapPageMgr& operator=(const TMapPageMgr&) = delete;

  // Sets the entries of count pages from address, all inside one map page. Flags with bit 15
  // clear allocate (owner * 16 + usage), 0x8000 releases.
  void SetMapEntryFlags(uint16_t flags, uint32_t address, uint32_t count);
  // The same for a run that may cross map pages.
  void SetRunFlags(uint16_t flags, uint32_t address, uint32_t count);
  // The address of count consecutive free pages inside one map page, taken out of its free
  // chain, or 0. Their entries still read free until SetRunFlags allocates them.
  uint32_t FindFreePages(uint32_t count);
  // Frees every page of the owner (and usage when matchUsage); their addresses go to list.
  void FreeOwnerPages(uint32_t owner, uint16_t usage, std::vector<uint32_t>& list, bool matchUsage);
  // The addresses of the owner's pages in page order, nothing changed.
  void ListOwnerPages(uint32_t owner, uint16_t usage, std::vector<uint32_t>& list, bool matchUsage);

  // Steps of the operations above, on the map page in MapBuffer where they say so.
  // The entry index of the first of count consecutive chained free entries, unlinked from the
  // chain (the caller writes the page back), or -1.
  int32_t FindEmptyPagesInMap(uint32_t count);
  // Finds and unlinks count free pages in any map page and writes that page back; false when
  // none has them. mapIndex and entryIndex tell where they are.
  bool SearchMapsForEmptyPages(uint32_t count, uint32_t& mapIndex, int32_t& entryIndex);
  // The first map page with free entries, 0 when none has any.
  uint32_t SearchMapsForFirstEmptyMapPage();
  // Reads map page index into MapBuffer and returns its address.
  uint32_t SearchMapsForMapPage(uint32_t index);
  // Appends map page number MapPageCount and links it from the last one; MapBuffer holds the
  // fresh page afterwards. The caller raises MapPageCount.
  uint32_t AddMapPage();
  // Rewrites the free chain of MapBuffer in ascending order.
  void SortFreeChain();

  uint32_t EntriesPerMap() const { return FEntriesPerMap; }
  uint32_t PageShift() const { return FPageShift; }
  uint32_t PageSize() const { return FPageSize; }
  const std::vector<uint8_t>& MapBuffer() const { return FMapBuffer; }
  // Map pages read from the file since the manager was made (for measurements).
  uint64_t MapPageReads() const { return FMapPageReads; }

  // The map index against the header just read under a fresh lock, and the state this
  // connection leaves behind when it gives the lock back; Forget drops the whole index (a
  // rollback or a recovered journal changed the map behind it).
  void HeaderRead();
  void HeaderReleased();
  void Forget();
  // The address of map page index as the index knows it, 0 when unknown (for tests).
  uint32_t KnownMapAddress(uint32_t index) const {
    return index < FAddresses.size() ? FAddresses[index] : 0;
  }

 private:
  uint16_t Entry(uint32_t offset) const;
  void SetEntry(uint32_t offset, uint16_t value);
  uint16_t Head() const;
  void SetHead(uint16_t offset);
  uint32_t MapIndex() const;
  uint32_t NextMapPage() const;

  // Reads the map page at address; with expectedIndex >= 0 its map index must be that one.
  void ReadMap(uint32_t address, int64_t expectedIndex, const char* context, const char* message);
  // The same without raising: false for an address where no map page can lie or a page that
  // is not the one expected.
  bool TryReadMap(uint32_t address, int64_t expectedIndex);
  // Reads map page index, following the link of MapBuffer when it holds map page index - 1.
  uint32_t ReadNextMapPage(uint32_t index, bool bufferHoldsPrevious, const char* context);
  void WriteMap(uint32_t address);
  // The free chain of MapBuffer, checked link by link.
  std::vector<uint16_t> CollectFreeChain(const char* context) const;
  void CheckLink(uint32_t offset, const char* context) const;
  // Writes the chain of these offsets (any order, duplicates allowed) into MapBuffer.
  void RewriteFreeChain(std::vector<uint16_t> offsets);
  // Steps 1-7 of SetMapEntryFlags; returns the address of a map page it added, else 0.
  uint32_t SetEntriesInMap(uint16_t flags, uint32_t address, uint32_t count);
  // Enters newly added map pages in the map as usage 2 of owner 0.
  void EnterMapPages(const std::vector<uint32_t>& addresses);
  void UpdateFirstFreeMapPage(uint32_t mapAddress);
  uint32_t PageAddress(uint64_t pageNumber, const char* context) const;
  bool Matches(uint16_t value, uint32_t target, bool matchUsage) const;

  enum class TFreeState : uint8_t { Unknown, Full, HasFree };
  // Records what MapBuffer, just read from or written to address, tells of its map page.
  void Learn(uint32_t address);
  TFreeState FreeState(uint32_t index) const {
    return index < FFreeStates.size() ? FFreeStates[index] : TFreeState::Unknown;
  }

  uint32_t FEntriesPerMap;
  uint32_t FPageShift;
  uint32_t FPageSize;
  std::vector<uint8_t> FMapBuffer;
  uint64_t FMapPageReads = 0;
  std::vector<uint32_t> FAddresses;  // by map index, 0 unknown
  std::vector<TFreeState> FFreeStates;
  uint32_t FIndexedFirstMap = 0;     // the FirstMapPage the addresses belong to
  std::vector<uint8_t> FLeftHeader;  // the header as this connection left it, empty for none
  int64_t FLeftFileEnd = -1;
  TDiskMgr& FDiskMgr;
  TGlobalHdr& FGlobalHdr;
};
