// The page cache and the block cache over in-memory IO methods that record every transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VorFileTestSupport.h"
#include "engine/storage/CacheBlockMgr.h"
#include "engine/storage/CacheMgr.h"

using vorfile_test::ErrorCodeOf;

namespace {

// Page size for every test here. Page n starts at address n * P, and the disk fakes copy exactly P
// bytes per transfer.
constexpr uint32_t P = 256;

// One recorded disk transfer. The defaulted equality lets a test compare a whole log with an
// expected vector of {kind, address, table} in issue order.
struct TTransfer {
  char Kind;  // 'R' or 'W'
  uint32_t Address;
  uint32_t TableID;
  bool operator==(const TTransfer&) const = default;
};

// A disk of pages whose bytes are all (address / P + 1); writes are kept.
class TPageDisk {
 public:
  // Installs read and write lambdas that capture this, so the disk must outlive the cache's use of
  // them. Each call is logged before it acts. A page never written reads as address / P + 1 in
  // every byte: page 2 at address 512 reads as all 3s.
  void Attach(TCacheMgr& cache) {
    cache.ReadIO = [this](uint8_t* data, uint32_t tableID, uint32_t address, uint32_t) {
      Log.push_back({'R', address, tableID});
      auto it = Pages.find(address);
      if (it != Pages.end()) {
        std::memcpy(data, it->second.data(), P);
      } else {
        std::memset(data, static_cast<int>(address / P + 1), P);
      }
    };
    cache.WriteIO = [this](const uint8_t* data, uint32_t tableID, uint32_t address, uint32_t) {
      Log.push_back({'W', address, tableID});
      // The count argument is ignored: every write stores one whole page of P bytes.
      Pages[address].assign(data, data + P);
    };
  }
  std::vector<TTransfer> Reads() const { return Only('R'); }
  std::vector<TTransfer> Writes() const { return Only('W'); }

  std::map<uint32_t, std::vector<uint8_t>> Pages;
  std::vector<TTransfer> Log;

 private:
  // Filters Log in place order, so Reads and Writes keep the order in which the cache issued its
  // transfers.
  std::vector<TTransfer> Only(char kind) const {
    std::vector<TTransfer> out;
    for (const auto& t : Log)
      if (t.Kind == kind) out.push_back(t);
    return out;
  }
};

class PageCacheTest : public ::testing::Test {
 protected:
  // Attach must come before Open, because Open raises 10065 when ReadIO or WriteIO is unset.
  void OpenCache(uint32_t capacity) {
    Disk.Attach(Cache);
    Cache.Open(capacity, P);
  }
  // On a miss the cache reads the whole page from the disk, so the byte returned for an unwritten
  // page is page + 1.
  uint8_t ReadByte(uint32_t page, uint32_t tableID = 1) {
    uint8_t b = 0;
    Cache.ReadPages(&b, tableID, 1, page * P, 1);
    return b;
  }
  void WriteByte(uint32_t page, uint8_t value, uint32_t tableID = 1) {
    Cache.WritePages(&value, tableID, 1, page * P, 1);
  }
  // Writes a full page of value. The write tests show that a whole-page write needs no disk read
  // first, unlike WriteByte.
  void WritePage(uint32_t page, uint8_t value, uint32_t tableID = 1) {
    std::vector<uint8_t> data(P, value);
    Cache.WritePages(data.data(), tableID, P, page * P, 1);
  }
  // Scans every slot up to Count(). Count() can exceed the capacity while a transaction has grown
  // the cache.
  size_t CountState(TCacheState state) const {
    size_t n = 0;
    for (int32_t i = 0; i < Cache.Count(); ++i) n += Cache.Page(i).State == state;
    return n;
  }

  TPageDisk Disk;
  TCacheMgr Cache;
};

}  // namespace

// Both caches check their IO methods before working: the page cache in Open, the block cache in
// Open and StartTransaction. The message names ReadIO while that is missing, then WriteIO.
TEST(CacheOpenTest, MissingIOMethodsRaise10065) {
  std::string message;
  TCacheMgr pages;
  EXPECT_EQ(ErrorCodeOf([&] { pages.Open(50, P); }, &message), 10065);
  EXPECT_NE(message.find("ReadIO"), std::string::npos);
  pages.ReadIO = [](uint8_t*, uint32_t, uint32_t, uint32_t) {};
  EXPECT_EQ(ErrorCodeOf([&] { pages.Open(50, P); }, &message), 10065);
  EXPECT_NE(message.find("WriteIO"), std::string::npos);

  TCacheBlockMgr blocks;
  EXPECT_EQ(ErrorCodeOf([&] { blocks.Open(); }, &message), 10065);
  EXPECT_NE(message.find("ReadIO"), std::string::npos);
  blocks.ReadIO = [](uint8_t*, uint32_t, uint32_t) {};
  EXPECT_EQ(ErrorCodeOf([&] { blocks.StartTransaction(); }, &message), 10065);
  EXPECT_NE(message.find("WriteIO"), std::string::npos);
}

TEST_F(PageCacheTest, OpenAllocatesCapacityEmptyZeroedPages) {
  OpenCache(7);
  EXPECT_EQ(Cache.Count(), 7);
  EXPECT_EQ(CountState(TCacheState::Empty), 7u);
  // The mask clears the offset within a page. With P = 256, 0u - P is the unsigned value whose low
  // eight bits are zero.
  EXPECT_EQ(Cache.AddressMask(), 0u - P);
  EXPECT_EQ(Cache.Page(3).Data[P - 1], 0);
  EXPECT_EQ(std::string(CacheStateName(TCacheState::Dirty)), "Dirty");
}

TEST_F(PageCacheTest, ReadsHitAfterFirstMissAndSpanPages) {
  OpenCache(4);
  std::vector<uint8_t> buf(P + 20);
  // The read starts at 246 and is 276 bytes long. Bytes 0..9 come from page 0 (value 1), bytes
  // 10..265 from page 1 (value 2), and bytes 266..275 from page 2 (value 3), giving three misses.
  Cache.ReadPages(buf.data(), 1, P + 20, P - 10, 1);  // last 10 bytes of page 0, all of 1, 10 of 2
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[10], 2);
  EXPECT_EQ(buf[P + 19], 3);
  EXPECT_EQ(Cache.Misses(), 3u);
  // Five bytes from P + 3 stay inside the cached page 1. That counts one hit and issues no disk
  // read.
  Cache.ReadPages(buf.data(), 1, 5, P + 3, 1);
  EXPECT_EQ(Cache.Hits(), 1u);
  EXPECT_EQ(Disk.Reads().size(), 3u);
}

// The same address read for another table goes to the disk again. FindPage then reports the slot
// as belonging to table 7.
TEST_F(PageCacheTest, DifferentTableIdReadsAgain) {
  OpenCache(4);
  ReadByte(2, 1);
  ReadByte(2, 1);
  ReadByte(2, 7);
  EXPECT_EQ(Disk.Reads(), (std::vector<TTransfer>{{'R', 2 * P, 1}, {'R', 2 * P, 7}}));
  EXPECT_EQ(Cache.Page(Cache.FindPage(2 * P)).TableID, 7u);
}

// With capacity 3, reads of 0, 1, 2 and then 0 leave page 1 least recently used. Rereading 0, 2
// and 3 later are all hits, which leaves page 0 oldest.
TEST_F(PageCacheTest, EvictsLeastRecentlyUsedCleanPage) {
  OpenCache(3);
  ReadByte(0);
  ReadByte(1);
  ReadByte(2);
  ReadByte(0);  // page 1 is now the least recently used
  ReadByte(3);  // evicts page 1
  EXPECT_EQ(Cache.FindPage(1 * P), -1);
  EXPECT_GE(Cache.FindPage(0), 0);
  EXPECT_GE(Cache.FindPage(2 * P), 0);
  Disk.Log.clear();
  ReadByte(0);
  ReadByte(2);
  ReadByte(3);
  EXPECT_TRUE(Disk.Reads().empty());
  ReadByte(1);  // evicts page 0, the least recently used now
  EXPECT_EQ(Disk.Reads(), (std::vector<TTransfer>{{'R', 1 * P, 1}}));
  EXPECT_EQ(Cache.FindPage(0), -1);
  EXPECT_EQ(Cache.Count(), 3);
}

// Outside a transaction every write reaches the disk at once and leaves the page Clean. A one-byte
// write first reads the page, so its other bytes keep the disk's value 2.
TEST_F(PageCacheTest, WritesOutsideTransactionGoThroughAtOnce) {
  OpenCache(3);
  WriteByte(1, 0xAB);  // partial: read first
  EXPECT_EQ(Disk.Log, (std::vector<TTransfer>{{'R', P, 1}, {'W', P, 1}}));
  EXPECT_EQ(Disk.Pages[P][0], 0xAB);
  EXPECT_EQ(Disk.Pages[P][1], 2);
  Disk.Log.clear();
  WritePage(2, 0x11);  // whole page: no read
  EXPECT_EQ(Disk.Log, (std::vector<TTransfer>{{'W', 2 * P, 1}}));
  EXPECT_EQ(Cache.Page(Cache.FindPage(2 * P)).State, TCacheState::Clean);
}

// Inside a transaction the cache adds slots instead of evicting. Page 9, five dirty pages and page
// 8 give 7 slots against a capacity of 3. After Commit shrinks the cache, the loop checks that
// FindPage still maps every occupied address to its own slot.
TEST_F(PageCacheTest, TransactionGrowsInsteadOfEvictingAndShrinksAfterwards) {
  OpenCache(3);
  ReadByte(9);
  Cache.StartTransaction();
  for (uint32_t page = 0; page < 5; ++page) WritePage(page, static_cast<uint8_t>(0x40 + page));
  ReadByte(8);  // a clean page is not evicted inside a transaction either
  EXPECT_EQ(Cache.Count(), 7);
  EXPECT_GE(Cache.FindPage(9 * P), 0);
  EXPECT_TRUE(Disk.Writes().empty());
  Cache.Commit();
  EXPECT_EQ(Cache.Count(), 3);  // grown by 4: back to capacity
  for (int32_t i = 0; i < Cache.Count(); ++i) {
    const TCachePage& p = Cache.Page(i);
    if (p.State != TCacheState::Empty) {
      EXPECT_EQ(Cache.FindPage(p.Address), i);
    }
  }
  for (uint32_t page = 0; page < 5; ++page) EXPECT_EQ(Disk.Pages[page * P][0], 0x40 + page);
}

// With capacity 3, writing 4 or 5 pages grows the cache by one or two, and the grown size is kept
// after Rollback. Writing 6 or 9 pages grows it by three or more, and Rollback shrinks it back to
// 3. In every case Rollback leaves all slots Empty.
TEST_F(PageCacheTest, ShrinkOnlyWhenThreeOrMoreOverCapacity) {
  struct TCase {
    uint32_t Pages;
    int32_t CountAfter;
  };
  for (const TCase c : {TCase{4, 4}, TCase{5, 5}, TCase{6, 3}, TCase{9, 3}}) {
    TPageDisk disk;
    TCacheMgr cache;
    disk.Attach(cache);
    cache.Open(3, P);
    cache.StartTransaction();
    std::vector<uint8_t> data(P, 1);
    for (uint32_t page = 0; page < c.Pages; ++page)
      cache.WritePages(data.data(), 1, P, page * P, 1);
    cache.Rollback();
    EXPECT_EQ(cache.Count(), c.CountAfter) << c.Pages;
    for (int32_t i = 0; i < cache.Count(); ++i) EXPECT_EQ(cache.Page(i).State, TCacheState::Empty);
    for (uint32_t page = 0; page < c.Pages; ++page) EXPECT_EQ(cache.FindPage(page * P), -1);
  }
}

// Commit writes in slot order, not in the order of the writes. Pages 7 and 6 hold slots 0 and 1
// from their reads, 5 and 9 fill free slots 2 and 3, and 4 gets the grown slot 4, so the writes go
// 7, 6, 5, 9, 4.
TEST_F(PageCacheTest, CommitWritesDirtyPagesInCollectionOrder) {
  OpenCache(4);
  ReadByte(7);
  ReadByte(6);  // pages 0 and 1 of the collection
  Cache.StartTransaction();
  WriteByte(5, 1);  // collection index 2
  WriteByte(6, 2);  // index 1
  WritePage(9, 3);  // index 3
  WriteByte(7, 4);  // index 0
  WritePage(4, 5);  // grows: index 4
  Disk.Log.clear();
  Cache.Commit();
  EXPECT_EQ(
      Disk.Writes(),
      (std::vector<TTransfer>{
          {'W', 7 * P, 1}, {'W', 6 * P, 1}, {'W', 5 * P, 1}, {'W', 9 * P, 1}, {'W', 4 * P, 1}}));
  EXPECT_EQ(CountState(TCacheState::Dirty), 0u);
}

// Commit keeps each written page's place in the use order. Page 1, used after page 2, therefore
// outlives it when new pages arrive.
TEST_F(PageCacheTest, CommittedPagesKeepTheirPlaceInTheLruOrder) {
  OpenCache(3);
  ReadByte(0);
  Cache.StartTransaction();
  WriteByte(1, 9);
  ReadByte(2);
  WriteByte(1, 8);  // used last
  Cache.Commit();
  ReadByte(0);  // order of use now: 2, 1, 0
  ReadByte(3);  // evicts 2
  EXPECT_EQ(Cache.FindPage(2 * P), -1);
  ReadByte(4);  // evicts 1
  EXPECT_EQ(Cache.FindPage(1 * P), -1);
  EXPECT_GE(Cache.FindPage(0), 0);
}

// Rollback drops only the pages dirtied inside the transaction. Page 3, read before it started,
// stays cached, and nothing is written.
TEST_F(PageCacheTest, RollbackEmptiesDirtyPagesOnly) {
  OpenCache(4);
  ReadByte(3);
  Cache.StartTransaction();
  WriteByte(1, 0x77);
  Cache.Rollback();
  EXPECT_TRUE(Disk.Writes().empty());
  EXPECT_EQ(Cache.FindPage(1 * P), -1);
  EXPECT_GE(Cache.FindPage(3 * P), 0);
  EXPECT_EQ(ReadByte(1), 2);  // read again from the disk
}

// The block cache raises the same code, 10257, for Commit and Rollback when no transaction is
// open.
TEST_F(PageCacheTest, CommitAndRollbackWithoutTransactionRaise10257) {
  OpenCache(2);
  EXPECT_EQ(ErrorCodeOf([&] { Cache.Commit(); }), 10257);
  EXPECT_EQ(ErrorCodeOf([&] { Cache.Rollback(); }), 10257);
}

// Invalidate drops one address, and InvalidateTable drops that table's pages. A dirty page of the
// table is kept, so Commit still writes it.
TEST_F(PageCacheTest, InvalidateKeepsDirtyPages) {
  OpenCache(4);
  ReadByte(0, 5);
  ReadByte(1, 5);
  ReadByte(2, 6);
  Cache.Invalidate(0);
  EXPECT_EQ(Cache.FindPage(0), -1);
  Cache.StartTransaction();
  WriteByte(3, 0x55, 5);
  Cache.InvalidateTable(5);
  EXPECT_EQ(Cache.FindPage(1 * P), -1);
  EXPECT_GE(Cache.FindPage(2 * P), 0);
  EXPECT_GE(Cache.FindPage(3 * P), 0);  // a pending change survives
  Cache.Commit();
  EXPECT_EQ(Disk.Pages[3 * P][0], 0x55);
}

// Reading a dirty page under another table converts it in memory through RecodeIO, from table 1 to
// table 2, instead of reading the disk. The page stays Dirty.
TEST_F(PageCacheTest, DirtyPageReadForAnotherTableIsNotReadAgain) {
  OpenCache(4);
  bool recoded = false;
  Cache.RecodeIO = [&](uint8_t*, uint32_t from, uint32_t, uint32_t to, uint32_t) {
    recoded = from == 1 && to == 2;
  };
  Cache.StartTransaction();
  WriteByte(1, 0x99, 1);
  Disk.Log.clear();
  EXPECT_EQ(ReadByte(1, 2), 0x99);
  EXPECT_TRUE(recoded);
  EXPECT_TRUE(Disk.Reads().empty());
  EXPECT_EQ(Cache.Page(Cache.FindPage(P)).State, TCacheState::Dirty);
}

// An error thrown by ReadIO (9217 here) reaches the caller. The slot claimed for the page goes
// back to Empty, so no half-loaded page can be found later.
TEST_F(PageCacheTest, FailedReadLeavesNoPageBehind) {
  OpenCache(2);
  Cache.ReadIO = [](uint8_t*, uint32_t, uint32_t, uint32_t) {
    throw EVorDatabaseError(9217, "", "");
  };
  EXPECT_EQ(ErrorCodeOf([&] { ReadByte(1); }), 9217);
  EXPECT_EQ(Cache.FindPage(P), -1);
  EXPECT_EQ(CountState(TCacheState::Empty), 2u);
}

// ---- Block cache ----

namespace {

// The disk is 8192 bytes of 0xEE. WriteIO logs each block's address. SetUp opens a transaction, so
// every block test begins inside one.
class BlockCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Disk.assign(8192, 0xEE);
    Cache.ReadIO = [this](uint8_t* data, uint32_t count, uint32_t address) {
      std::memcpy(data, Disk.data() + address, count);
    };
    Cache.WriteIO = [this](const uint8_t* data, uint32_t count, uint32_t address) {
      Writes.push_back(address);
      std::memcpy(Disk.data() + address, data, count);
    };
    Cache.StartTransaction();
  }
  void Write(uint32_t address, uint32_t size, uint8_t value, uint32_t tableID = 0) {
    std::vector<uint8_t> data(size, value);
    Cache.WriteBlock(data.data(), tableID, size, address, 0);
  }
  std::vector<uint8_t> Read(uint32_t address, uint32_t size, uint32_t tableID = 0) {
    std::vector<uint8_t> data(size);
    Cache.ReadBlock(data.data(), tableID, size, address, 0);
    return data;
  }

  std::vector<uint8_t> Disk;
  std::vector<uint32_t> Writes;
  TCacheBlockMgr Cache;
};

}  // namespace

// Blocks reach the disk only at Commit, once each, in order of first write. Address 3000 was
// rewritten after 100 but is still written first. Commit empties the cache and ends the
// transaction.
TEST_F(BlockCacheTest, HoldsWritesUntilCommitInFirstWriteOrder) {
  Write(3000, 10, 1);
  Write(100, 20, 2);
  Write(3000, 10, 3);
  EXPECT_EQ(Read(3000, 10)[9], 3);
  EXPECT_EQ(Read(500, 4)[0], 0xEE);  // no block: from the disk
  EXPECT_EQ(Disk[3000], 0xEE);
  Cache.Commit();
  EXPECT_EQ(Writes, (std::vector<uint32_t>{3000, 100}));
  EXPECT_EQ(Disk[3009], 3);
  EXPECT_EQ(Disk[119], 2);
  EXPECT_EQ(Cache.Count(), 0);
  EXPECT_FALSE(Cache.InTransaction());
}

// After Rollback no transaction is open, so a second Rollback or Commit raises 10257.
TEST_F(BlockCacheTest, RollbackForgetsEverything) {
  Write(0, 16, 1);
  Cache.Rollback();
  EXPECT_TRUE(Writes.empty());
  EXPECT_EQ(Cache.Count(), 0);
  EXPECT_EQ(ErrorCodeOf([&] { Cache.Rollback(); }), 10257);
  EXPECT_EQ(ErrorCodeOf([&] { Cache.Commit(); }), 10257);
}

// The block at 1024 spans bytes 1024..1151. A request at its start with another size or table
// raises 8581. A request starting inside the block raises 8579. Ranges ending at 1023 or starting
// at 1152 are expected to raise nothing.
TEST_F(BlockCacheTest, MismatchedBlocksRaise) {
  struct TCase {
    const char* Name;
    std::function<void()> Op;
    int Code;
  };
  Write(1024, 128, 7);
  const std::vector<TCase> cases = {
      {"read of another size", [&] { Read(1024, 40); }, 8581},
      {"read for another table", [&] { Read(1024, 128, 3); }, 8581},
      {"write of another size", [&] { Write(1024, 40, 1); }, 8581},
      {"write for another table", [&] { Write(1024, 128, 1, 3); }, 8581},
      {"read inside the block", [&] { Read(1100, 4); }, 8579},
      {"write inside the block", [&] { Write(1151, 1, 1); }, 8579},
      {"read at the block's last byte", [&] { Read(1151, 1); }, 8579},
      {"read just after the block", [&] { Read(1152, 4); }, 0},
      {"read just before the block", [&] { Read(1000, 24); }, 0},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(ErrorCodeOf(c.Op, &message), c.Code) << c.Name;
    if (c.Code == 8581) {
      EXPECT_NE(message.find("CacheBlock invalid"), std::string::npos);
    }
  }
  EXPECT_EQ(Read(1024, 128)[127], 7);  // nothing changed by the refused requests
}

// The later block at 1000 spans 1000..1255 and covers the block at 1024. Rewriting 1024 also shows
// in the covering block at offset 24, while offset 23 keeps 2. A read inside both blocks still
// raises 8579.
TEST_F(BlockCacheTest, OnlyACoveringBlockWrittenBeforeTheMatchRaises8579) {
  Write(1024, 128, 1);
  Write(1000, 256, 2);               // covers the first one, written after it
  EXPECT_EQ(Read(1024, 128)[0], 2);  // the later write shows through the earlier block
  Write(1024, 128, 3);
  EXPECT_EQ(Read(1000, 256)[24], 3);
  EXPECT_EQ(Read(1000, 256)[23], 2);
  EXPECT_EQ(ErrorCodeOf([&] { Read(1100, 4); }), 8579);
  Cache.Commit();
  EXPECT_EQ(Disk[1024], 3);  // whatever the commit order, the last write wins
  EXPECT_EQ(Disk[1000], 2);
}

// CopyPendingTo overlays pending bytes on a buffer that stands for addresses 1000..1299. The block
// at 1100..1149 lands at indexes 100..149. Overlaps treats ranges as half-open: 1150 starts just
// past the block, and 1000 with length 100 ends at 1099.
TEST_F(BlockCacheTest, CopiesPendingBytesOfOverlappingBlocks) {
  Write(1100, 50, 9);
  std::vector<uint8_t> buf(300, 0xEE);
  Cache.CopyPendingTo(buf.data(), 1000, 300);
  EXPECT_EQ(buf[99], 0xEE);
  EXPECT_EQ(buf[100], 9);
  EXPECT_EQ(buf[149], 9);
  EXPECT_EQ(buf[150], 0xEE);
  EXPECT_TRUE(Cache.Overlaps(1149, 1));
  EXPECT_FALSE(Cache.Overlaps(1150, 100));
  EXPECT_FALSE(Cache.Overlaps(1000, 100));
}

// A pinned page keeps its bytes whatever the cache does next: eviction passes it by, and a
// write, a reload for another table, an invalidation or a rollback give the cache a new copy
// while the view goes on showing what it showed. Once the view is gone the cache works on.
TEST_F(PageCacheTest, APinnedPageIsNeitherEvictedNorChangedUnderItsReader) {
  // Each case rebuilds the cache with Clear and an empty disk, then pins page 0 for table 1, whose
  // bytes are all 1. The field after is what ReadByte(0) returns once the action has run.
  const struct {
    const char* name;
    std::function<void()> act;
    uint8_t after;  // the first byte the cache gives afterwards
  } cases[] = {
      {"eviction",
       [this] {
         // With capacity 3, reading nine other pages would evict page 0 if the pin did not protect
         // it.
         for (uint32_t p = 1; p < 10; ++p) ReadByte(p);
       },
       1},
      {"partial write", [this] { WriteByte(0, 0x77); }, 0x77},
      {"whole-page write", [this] { WritePage(0, 0x66); }, 0x66},
      {"read for another table", [this] { ReadByte(0, 2); }, 1},
      {"invalidation and reload",
       [this] {
         Cache.Invalidate(0);
         Disk.Pages[0].assign(P, 0x55);
       },
       0x55},
      {"rolled-back write",
       [this] {
         Cache.StartTransaction();
         WriteByte(0, 0x44);
         EXPECT_EQ(ReadByte(0), 0x44);
         Cache.Rollback();
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cache.Clear();
    Disk.Pages.clear();
    OpenCache(3);
    // The view covers one whole page, so it can carry a check tag. The next test shows that
    // partial views cannot.
    TPageView view = Cache.PinPages(1, P, 0, 1);
    ASSERT_TRUE(view);
    const uint8_t* bytes = view.Data();
    view.SetCheckTag(9);
    c.act();
    EXPECT_EQ(view.Data(), bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + P), std::vector<uint8_t>(P, 1));
    EXPECT_EQ(view.CheckTag(), 9u);
    // A pinned page is no eviction victim: the cache still holds it.
    if (std::string(c.name) == "eviction") {
      EXPECT_GE(Cache.FindPage(0), 0);
    }
    EXPECT_EQ(ReadByte(0), c.after);
    view.Release();
    // The cache's own copy carries no check of the old bytes.
    TPageView again = Cache.PinPages(1, P, 0, 1);
    EXPECT_EQ(again.Data()[0], c.after);
    // When after is 1 the cache may still be serving the pinned copy, so the tag is checked only
    // when the cache holds new bytes.
    if (c.after != 1) {
      EXPECT_EQ(again.CheckTag(), 0u);
    }
  }
}

// A half-page view from offset P/2 reads page 0's bytes and ignores SetCheckTag. A view that would
// run into page 1, and a zero-length view, both come back false.
TEST_F(PageCacheTest, ViewsOfPartsOfPagesCarryNoCheckTagAndNoneCrossesAPage) {
  OpenCache(3);
  TPageView part = Cache.PinPages(1, P / 2, P / 2, 1);
  ASSERT_TRUE(part);
  EXPECT_EQ(part.Data()[0], 1);
  part.SetCheckTag(5);
  EXPECT_EQ(part.CheckTag(), 0u);
  EXPECT_FALSE(Cache.PinPages(1, P, P / 2, 1));
  EXPECT_FALSE(Cache.PinPages(1, 0, 0, 1));
}
