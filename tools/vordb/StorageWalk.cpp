/*
 * Checks the raw structure of a database file and gathers what it finds, with one problem line per
 * inconsistency, into a TStorageFacts. WalkStorage opens the file through a TDiskMgr and passes it
 * with the facts to a TStorageWalker. Its Run reads the database record and the global header
 * first, because the later walks start from addresses the header gives. The map-page chain, both
 * table-header maps and the free-run chains follow, each writing into the same facts; a broken
 * link ends only the walk that met it.
 */
#include "tools/vordb/StorageWalk.h"

#include <set>

#include "engine/storage/DatabaseFileLayout.h"
#include "engine/storage/DiskMgr.h"
#include "engine/storage/FreeBlockRun.h"
#include "engine/storage/GlobalHdr.h"
#include "engine/storage/LittleEndian.h"
#include "engine/tables/TableHeader.h"
#include "engine/tables/TableHeaderMap.h"
#include "tools/vordb/Tool.h"

namespace vordb_tool {

namespace {

// Page size for every address here: addresses are byte offsets, so page n starts at n * P.
constexpr uint32_t P = dbfile::DefaultPageSize;

// Upper-case hex with a 0x prefix: 255 gives 0xFF; 16 bytes fit 0xFFFFFFFF and its terminator.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

class TStorageWalker {
 public:
  TStorageWalker(TDiskMgr& dm, TStorageFacts& facts) : FDm(dm), F(facts) {}

  void Run() {
    F.FileSize = FDm.FileEnd();
    if (F.FileSize % P != 0)
      Problem("file size " + std::to_string(F.FileSize) + " is not a whole number of pages");
    // Too short for the fixed initial pages, so nothing further is read; a size that is ragged but
    // long enough is only reported.
    if (F.FileSize < static_cast<int64_t>(dbfile::InitialPageCount) * P) {
      Problem("file is shorter than its six fixed pages");
      return;
    }
    // Order matters: the global header supplies the starting addresses of the map walk and of the
    // free-run walks.
    ReadRecord();
    ReadGlobalHeader();
    WalkMapPages();
    WalkHeaderMap(dbfile::SystemTableHeaderMapPage, tblmap::InternalFirstTableID, "system");
    WalkHeaderMap(dbfile::UserTableHeaderMapPage, tblmap::UserFirstTableID, "user");
    WalkFreeRuns(F.SystemHeaderFirstEmpty, tblhdr::BlockSize, "system table-header free chain");
    WalkFreeRuns(F.UserHeaderFirstEmpty, tblhdr::BlockSize, "user table-header free chain");
    // Index nodes are pages of their tables, enciphered with them: readable raw only in a
    // plain file. Their size is each table's own, so only the run headers are checked.
    if (F.Record.SecurityLevel() == dbfile::SecurityLevelPlain) {
      WalkFreeRuns(F.IndexFirstEmpty, freerun::HeaderSize, "index node free chain");
    }
  }

 private:
  void Problem(const std::string& text) { F.Problems.push_back(text); }

  // Widened to 64 bits so address + size cannot wrap: in 32 bits 0xFFFFF000 + 0x2000 would become
  // 0x1000 and pass for inside.
  bool Inside(uint32_t address, uint32_t size) const {
    return static_cast<int64_t>(address) + size <= F.FileSize;
  }

  void Read(uint32_t address, uint32_t size, void* buffer) {
    FDm.ReadBytes(address, size, buffer, 0, 0);
  }

  // Marker, checksum and security level are each reported on their own, so one record can yield
  // several problems.
  void ReadRecord() {
    Read(dbfile::DatabaseRecordOffset, dbfile::DatabaseRecordSize, F.Record.Image().data());
    if (F.Record.FormatMarker() != dbfile::FormatMarkerValue) {
      Problem("database record: format marker " + std::to_string(F.Record.FormatMarker()) +
              ", expected 1");
    }
    F.ChecksumOk = F.Record.ComputeChecksum() == F.Record.Checksum();
    if (!F.ChecksumOk) {
      Problem("database record: checksum " + Hex(F.Record.Checksum()) + " does not match " +
              Hex(F.Record.ComputeChecksum()));
    }
    if (F.Record.SecurityLevel() > dbfile::SecurityLevelSecured) {
      Problem("database record: security level " + std::to_string(F.Record.SecurityLevel()));
    }
  }

  void ReadGlobalHeader() {
    uint8_t hdr[dbfile::GlobalHeaderSize];
    Read(dbfile::GlobalHeaderOffset, sizeof hdr, hdr);
    F.FirstFreeMapPage = le::GetU32(hdr + dbfile::HdrFirstFreeMapPage);
    F.FirstMapPage = le::GetU32(hdr + dbfile::HdrFirstMapPage);
    F.MapPageCount = le::GetU32(hdr + dbfile::HdrMapPageCount);
    F.UserHeaderFirstEmpty = le::GetU32(hdr + dbfile::HdrUserHeaderFirstEmpty);
    F.SystemHeaderFirstEmpty = le::GetU32(hdr + dbfile::HdrSystemHeaderFirstEmpty);
    F.IndexFirstEmpty = le::GetU32(hdr + dbfile::HdrIndexFirstEmpty);
    if (F.FirstMapPage != dbfile::FirstMapPageNumber * P) {
      Problem("global header: first map page at " + Hex(F.FirstMapPage) + ", expected " +
              Hex(dbfile::FirstMapPageNumber * P));
    }
    if (F.MapPageCount == 0) Problem("global header: no map pages");
  }

  // Follows map pages from FirstMapPage through the link at MapNextOffset until that link is zero.
  // Map page m holds one 16-bit entry per file page, for pages m * entries onward; a zero entry is
  // neither owned nor free.
  void WalkMapPages() {
    const uint32_t entries = dbfile::EntriesPerMap(P);
    std::vector<uint8_t> page(P);
    std::set<uint32_t> seen;
    uint32_t address = F.FirstMapPage;
    const int64_t filePages = F.FileSize / P;
    for (uint32_t m = 0; address != 0; ++m) {
      const std::string where = "map page " + std::to_string(m) + " at " + Hex(address);
      // A misaligned or out-of-file link ends the walk, and so does a revisit caught by seen, so
      // every chain stops.
      if (address % P != 0 || !Inside(address, P)) {
        Problem(where + ": outside the file");
        return;
      }
      if (!seen.insert(address).second) {
        Problem(where + ": the chain of map pages loops");
        return;
      }
      Read(address, P, page.data());
      ++F.MapPagesWalked;
      if (le::GetU32(page.data() + dbfile::MapIndexOffset) != m) {
        Problem(where + ": holds map index " +
                std::to_string(le::GetU32(page.data() + dbfile::MapIndexOffset)));
      }
      uint32_t freeEntries = 0;
      for (uint32_t i = 0; i < entries; ++i) {
        const uint16_t entry = le::GetU16(page.data() + dbfile::MapEntriesOffset + 2 * i);
        if (entry == 0) continue;
        if (entry & dbfile::MapEntryFree) {
          ++freeEntries;
          ++F.FreePages;
          continue;
        }
        // Owner is the bits above the low four and usage is the low four: an owned entry 0x0123
        // counts for owner 18, usage 3.
        ++F.OwnedPages[{entry >> 4, entry & 0xF}];
        // With E entries per map, entry i of map page 2 is page 2E + i; a number at or past
        // FileSize / P is owned yet missing from the file.
        const int64_t pageNumber = static_cast<int64_t>(m) * entries + i;
        if (pageNumber >= filePages) {
          Problem(where + ": page " + std::to_string(pageNumber) + " is owned by " +
                  std::to_string(entry >> 4) + " but lies beyond the end of the file");
        }
      }
      WalkMapFreeChain(page, where, freeEntries);
      address = le::GetU32(page.data() + dbfile::MapNextOffset);
    }
    if (F.MapPagesWalked != F.MapPageCount) {
      Problem("page map: " + std::to_string(F.MapPagesWalked) +
              " map pages chained, the global header counts " + std::to_string(F.MapPageCount));
    }
  }

  // Checks the free list inside one map page: the word at MapFreeHeadOffset is the byte offset of
  // the first free entry, each free entry's link bits give the next offset, and zero ends the
  // list; each offset must land on a distinct free entry.
  void WalkMapFreeChain(const std::vector<uint8_t>& page, const std::string& where,
                        uint32_t freeEntries) {
    const uint32_t entries = dbfile::EntriesPerMap(P);
    const uint32_t end = dbfile::MapEntriesOffset + 2 * entries;
    std::vector<bool> seen(entries, false);
    uint32_t chained = 0;
    uint32_t offset = le::GetU16(page.data() + dbfile::MapFreeHeadOffset);
    while (offset != 0) {
      if (offset < dbfile::MapEntriesOffset || offset >= end ||
          (offset - dbfile::MapEntriesOffset) % 2 != 0) {
        Problem(where + ": free chain links to offset " + std::to_string(offset) +
                ", not an entry");
        return;
      }
      // MapEntriesOffset + 10 is entry 5.
      const uint32_t i = (offset - dbfile::MapEntriesOffset) / 2;
      if (seen[i]) {
        Problem(where + ": free chain loops at entry " + std::to_string(i));
        return;
      }
      seen[i] = true;
      const uint16_t entry = le::GetU16(page.data() + offset);
      if (!(entry & dbfile::MapEntryFree)) {
        Problem(where + ": free chain runs into entry " + std::to_string(i) +
                ", which is not free");
        return;
      }
      ++chained;
      offset = entry & dbfile::MapEntryLinkMask;
    }
    // Chained entries are distinct free entries of this page, so chained never exceeds freeEntries
    // and the difference counts the free entries the list misses.
    if (chained != freeEntries) {
      Problem(where + ": " + std::to_string(freeEntries - chained) +
              " free entries are not on the free chain");
    }
  }

  // Loads a table-header map from its fixed page; a load failure is one problem and ends this map.
  // Each listed header must lie in the file past the initial pages and belong to one table only.
  // Its block must name that table, have the expected size and hold a bounded index count. Every
  // listed table enters F.Tables, with Sound set only when all checks pass.
  void WalkHeaderMap(uint32_t pageNumber, uint32_t firstTableID, const char* kind) {
    TTableHeaderMap::TBytes bytes{};
    Read(pageNumber * P, tblmap::MapSize, bytes.data());
    TTableHeaderMap map(firstTableID);
    try {
      map.Load(bytes, "vordb.check");
    } catch (const std::exception& e) {
      Problem(std::string(kind) + " table-header map: " + ErrorText(e));
      return;
    }
    std::set<uint32_t> addresses;
    for (int i = 0; i < map.Count(); ++i) {
      TTableHeaderFacts t;
      t.TableID = map.TableIDAt(i);
      t.Address = map.AddressAt(i);
      const std::string where =
          "table " + std::to_string(t.TableID) + " header at " + Hex(t.Address);
      if (!Inside(t.Address, tblhdr::BlockSize) || t.Address < dbfile::InitialPageCount * P) {
        Problem(where + ": outside the pages of the table headers");
      } else if (!addresses.insert(t.Address).second) {
        Problem(where + ": shared with another table");
      } else {
        uint8_t block[tblhdr::BlockSize];
        Read(t.Address, sizeof block, block);
        const uint32_t id = le::GetU32(block + tblhdr::TableIDOffset);
        const uint32_t size = le::GetU32(block + tblhdr::HeaderSizeOffset);
        t.RecordFirstEmpty = le::GetU32(block + tblhdr::RecordFirstEmptyOffset);
        t.BlobFirstEmpty = le::GetU32(block + tblhdr::BlobFirstEmptyOffset);
        t.IndexCount = le::GetU32(block + tblhdr::IndexCountOffset);
        // An else-if chain: only the first failing check is reported for a table.
        if (id != t.TableID) {
          Problem(where + ": holds table id " + std::to_string(id));
        } else if (size != tblhdr::BlockSize) {
          Problem(where + ": header size " + std::to_string(size));
        } else if (t.IndexCount > tblhdr::MaxIndexCount) {
          Problem(where + ": " + std::to_string(t.IndexCount) + " index slots");
        } else {
          t.Sound = true;
        }
      }
      F.Tables[t.TableID] = t;
    }
  }

  // A chain of free-block runs (FreeBlockRun.h) of plain blocks.
  void WalkFreeRuns(uint32_t address, uint32_t blockSize, const std::string& what) {
    std::set<uint32_t> seen;
    while (address != 0) {
      const std::string where = what + ": run at " + Hex(address);
      if (!Inside(address, blockSize) || address < dbfile::InitialPageCount * P) {
        Problem(where + " lies outside the file");
        return;
      }
      if (!seen.insert(address).second) {
        Problem(where + ": the chain loops");
        return;
      }
      uint8_t header[freerun::HeaderSize];
      Read(address, sizeof header, header);
      // A sound run has the zero prefix, a nonzero count and room for count blocks from its
      // address; the product is taken in 64 bits and clamped to 32, so 3 blocks of size B need
      // address + 3B within the file.
      const uint32_t count = freerun::Count(header);
      if (!freerun::HasZeroPrefix(header) || count == 0 ||
          !Inside(address, static_cast<uint32_t>(
                               std::min<uint64_t>(uint64_t{count} * blockSize, 0xFFFFFFFFu)))) {
        Problem(where + " is no sound run of free blocks");
        return;
      }
      address = freerun::Next(header);
    }
  }

  TDiskMgr& FDm;
  TStorageFacts& F;
};

}  // namespace

// Word for a page-map usage code in listings; any other code prints as other.
const char* UsageName(uint32_t usage) {
  switch (usage) {
    case dbfile::UsageHeader:
      return "header";
    case dbfile::UsageMap:
      return "map";
    case dbfile::UsageIndex:
      return "index";
    case dbfile::UsageRecords:
      return "records";
    case dbfile::UsageBlob:
      return "blob";
    default:
      return "other";
  }
}

// Failing to open is fatal with ExitCannotStart; an exception after opening becomes one problem
// line, and the facts gathered so far are still returned.
TStorageFacts WalkStorage(const std::string& path) {
  TStorageFacts facts;
  TDiskMgr dm;
  try {
    dm.SetFileName(path);
    dm.SetPageSize(P);
    // Read-only with no share restriction, so files that other processes hold open can still be
    // walked.
    dm.SetOpenMode(fmOpenRead | fmShareDenyNone);
    dm.Open();
  } catch (const std::exception& e) {
    throw EToolError(ExitCannotStart, path + ": " + ErrorText(e));
  }
  try {
    dm.ReadLockHeader();
    TStorageWalker(dm, facts).Run();
    dm.UnlockHeader();
  } catch (const std::exception& e) {
    facts.Problems.push_back("reading the file failed: " + ErrorText(e));
  }
  return facts;
}

}  // namespace vordb_tool
