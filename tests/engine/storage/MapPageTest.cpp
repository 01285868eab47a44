// The page map over real files: allocation and release with their free chains, new map pages,
// owner-wide release and block listing, damaged map pages, and transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DiskMgrTestSupport.h"

using namespace diskmgr_test;

namespace {

// Large pages: in a new file the first data page is page 6 (address 6 * P) and map page 0 sits at
// page 5.
constexpr uint32_t P = 4096;
constexpr uint16_t Records = dbfile::UsageRecords;

// Each test gets a new database in its own scratch directory; Open gives a further connection to
// it. MapWord reads a 16-bit word of map page 0 at a byte offset: offset 8 holds the head of the
// free chain, and the entry for page n sits at 20 + 2n, so page 6 is at 32 and page 10 at 40.
class MapPageTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateDatabase(Path, P); }
  std::unique_ptr<TDiskMgr> Open() { return OpenDatabase(Path, P); }
  uint16_t MapWord(uint32_t offset) { return FirstMapWord(Path, P, offset); }

  ScratchDir Dir;
  std::string Path = Dir / "ox.vor";
  // One page of 0x5A bytes, the data for single-page allocations.
  std::vector<uint8_t> Page = Pages(P, 1, 0x5A);
};

// No page is free, so the allocation appends page 6: the file grows to seven pages holding the
// written data, and entry 32 takes the allocated value.
TEST_F(MapPageTest, AllocatingAppendsAndMarksThePage) {
  auto dm = Open();
  EXPECT_EQ(dm->AllocatePages(1025, 0, Page.data(), 1, Records), 6 * P);
  EXPECT_EQ(MapWord(32), 0x4019);
  const std::vector<uint8_t> bytes = ReadFileBytes(Path);
  ASSERT_EQ(bytes.size(), 7u * P);
  EXPECT_TRUE(std::equal(Page.begin(), Page.end(), bytes.begin() + 6 * P));
  // The header lock taken for the allocation is given back.
  EXPECT_FALSE(dm->HeaderLocked());
  // No free entries anywhere: the header says so.
  EXPECT_EQ(U32(bytes, 1040), 0u);
}

TEST_F(MapPageTest, ReleasedPagesAreChainedInOrderAndReused) {
  auto dm = Open();
  const std::vector<uint8_t> two = Pages(P, 2, 0x11);
  ASSERT_EQ(dm->AllocatePages(3, 0, two.data(), 2, Records), 6 * P);
  // A released entry holds 0x8000 plus the offset of the next free entry, and 0x8000 alone ends
  // the chain: here 32 leads to 34 (0x8022), offset 8 points at 32, and the header's first free
  // map page at 1024 + 0x10 names map page 0 (5 * P).
  dm->ReleasePages(6 * P, 2);
  EXPECT_EQ(MapWord(32), 0x8022);
  EXPECT_EQ(MapWord(34), 0x8000);
  EXPECT_EQ(MapWord(8), 32);
  EXPECT_EQ(U32(ReadFileBytes(Path), 1040), 5 * P);
  // The pages are zero on disk.
  const std::vector<uint8_t> bytes = ReadFileBytes(Path);
  EXPECT_TRUE(
      std::all_of(bytes.begin() + 6 * P, bytes.begin() + 8 * P, [](uint8_t b) { return b == 0; }));

  // The head of the chain, page 6, is reused: the head moves on to 34 and the file stays eight
  // pages long.
  EXPECT_EQ(dm->AllocatePages(3, 0, Page.data(), 1, Records), 6 * P);
  EXPECT_EQ(MapWord(8), 34);
  EXPECT_EQ(MapWord(32), 0x0039);
  EXPECT_EQ(ReadFileBytes(Path).size(), 8u * P);
}

TEST_F(MapPageTest, RunRequestSkipsShorterRunsButKeepsThemChained) {
  auto dm = Open();
  const std::vector<uint8_t> many = Pages(P, 16, 0x22);
  ASSERT_EQ(dm->AllocatePages(3, 0, many.data(), 16, Records), 6 * P);  // pages 6..21
  // Released in the order 21, 10, 20, the entries still chain in address order: 40 (page 10) to 60
  // (page 20) to 62 (page 21).
  dm->ReleasePages(21 * P, 1);
  dm->ReleasePages(10 * P, 1);
  dm->ReleasePages(20 * P, 1);
  EXPECT_EQ(MapWord(8), 40);
  EXPECT_EQ(MapWord(40), 0x8000 | 60);
  EXPECT_EQ(MapWord(60), 0x8000 | 62);
  EXPECT_EQ(MapWord(62), 0x8000);

  const std::vector<uint8_t> two = Pages(P, 2, 0x33);
  // A two-page request takes the first adjacent pair, 20 and 21, skipping page 10 but leaving it
  // at the head with its chain ended.
  EXPECT_EQ(dm->AllocatePages(4, 0, two.data(), 2, Records), 20 * P);
  EXPECT_EQ(MapWord(60), 0x0049);
  EXPECT_EQ(MapWord(62), 0x0049);
  // Page 10 stays findable: it is the next single page handed out.
  EXPECT_EQ(MapWord(8), 40);
  EXPECT_EQ(MapWord(40), 0x8000);
  EXPECT_EQ(dm->AllocatePages(4, 0, Page.data(), 1, Records), 10 * P);
  // With page 10 taken, the chain is empty and the head is 0.
  EXPECT_EQ(MapWord(8), 0);
}

TEST_F(MapPageTest, ReleasingTwiceKeepsTheChainSound) {
  auto dm = Open();
  const std::vector<uint8_t> three = Pages(P, 3, 0x44);
  dm->AllocatePages(3, 0, three.data(), 3, Records);  // pages 6..8
  dm->ReleasePages(7 * P, 1);
  // Page 7 is released a second time inside the run, yet it appears in the chain once: 32 leads to
  // 34, which ends it.
  dm->ReleasePages(6 * P, 2);
  EXPECT_EQ(MapWord(8), 32);
  EXPECT_EQ(MapWord(32), 0x8022);
  EXPECT_EQ(MapWord(34), 0x8000);
  EXPECT_EQ(dm->AllocatePages(3, 0, Page.data(), 1, Records), 6 * P);
  EXPECT_EQ(dm->AllocatePages(3, 0, Page.data(), 1, Records), 7 * P);
  // Page 8 is still allocated, so once 6 and 7 are used up the next page is appended as page 9.
  EXPECT_EQ(dm->AllocatePages(3, 0, Page.data(), 1, Records), 9 * P);
}

// The first page that the page map hands out in a new file: the global header ends at 1152.
uint32_t FirstDataPage(uint32_t pageSize) {
  // The header's 1152 bytes are rounded up to whole pages: at 128 bytes that is 9 pages, and at
  // 4096 it is 1 page, so InitialPageCount decides.
  return std::max<uint32_t>(dbfile::InitialPageCount, (1152 + pageSize - 1) / pageSize);
}

// Fills map page 0 up to its last page, then allocates page number E.
TEST(MapPageGrowth, PageNumberEAddsAMapPage) {
  // Pages first to e - 1 fill map page 0's range. Page e is the first page of map page 1, which is
  // appended behind it at e + 1, so the file has e + 2 pages and the header's map page count at
  // 1024 + 0x18 becomes 2.
  for (const uint32_t pageSize : {128u, 256u, 4096u}) {
    SCOPED_TRACE(pageSize);
    ScratchDir dir;
    const std::string path = dir / "grow.vor";
    CreateDatabase(path, static_cast<int32_t>(pageSize));
    auto dm = OpenDatabase(path, static_cast<int32_t>(pageSize));
    const uint32_t e = dbfile::EntriesPerMap(pageSize);
    const uint32_t first = FirstDataPage(pageSize);
    const std::vector<uint8_t> fill = Pages(pageSize, e - first, 0x66);
    ASSERT_EQ(dm->AllocatePages(2, 0, fill.data(), e - first, Records), first * pageSize);
    EXPECT_EQ(dm->GlobalHdr()->MapPageCount(), 1u);

    const std::vector<uint8_t> one = Pages(pageSize, 1, 0x77);
    EXPECT_EQ(dm->AllocatePages(2, 0, one.data(), 1, Records), e * pageSize);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), size_t{e + 2} * pageSize);
    EXPECT_EQ(U32(bytes, 1024 + 0x18), 2u);
    const size_t map0 = 5 * pageSize;
    const size_t map1 = size_t{e + 1} * pageSize;
    // Map page 0 links to map page 1 at offset 4. Map page 1 records its index 1 at offset 0 and
    // ends the chain with 0 at offset 4, and its free head is 0. Entry 22 (page e + 1) marks the
    // map page itself.
    EXPECT_EQ(U32(bytes, map0 + 4), map1);
    EXPECT_EQ(U32(bytes, map1 + 0), 1u);
    EXPECT_EQ(U32(bytes, map1 + 4), 0u);
    EXPECT_EQ(U16(bytes, map1 + 8), 0);
    EXPECT_EQ(U16(bytes, map1 + 20), 0x0029);
    EXPECT_EQ(U16(bytes, map1 + 22), 0x0002);
    EXPECT_EQ(U16(bytes, map0 + 20 + 2 * (e - 1)), 0x0029);
  }
}

TEST(MapPageGrowth, ARunLongerThanAMapPage) {
  constexpr uint32_t pageSize = 256;
  const uint32_t e = dbfile::EntriesPerMap(pageSize);  // 118
  // With e = 118, the run crosses pages 118 and 236, so it needs map pages 1 and 2 besides map
  // page 0.
  const uint32_t count = 300;                          // pages 6..305, in map pages 0, 1 and 2
  ScratchDir dir;
  const std::string path = dir / "long.vor";
  CreateDatabase(path, pageSize);
  auto dm = OpenDatabase(path, pageSize);
  const std::vector<uint8_t> run = Pages(pageSize, count, 0x12);
  ASSERT_EQ(dm->AllocatePages(6, 0, run.data(), count, Records), 6 * pageSize);
  EXPECT_EQ(dm->GlobalHdr()->MapPageCount(), 3u);
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The new map pages come after the run: 306 and 307.
  const uint32_t map1 = 6 + count;  // appended behind the run
  const uint32_t map2 = map1 + 1;
  ASSERT_EQ(bytes.size(), size_t{map2 + 1} * pageSize);
  EXPECT_EQ(U32(bytes, 5 * pageSize + 4), map1 * pageSize);
  EXPECT_EQ(U32(bytes, map1 * pageSize + 4), map2 * pageSize);
  EXPECT_EQ(U32(bytes, map2 * pageSize), 2u);
  auto entry = [&](uint32_t mapPage, uint32_t page) {
    return U16(bytes, size_t{mapPage} * pageSize + 20 + 2 * (page % e));
  };
  for (uint32_t page = 6; page < 6 + count; ++page) {
    // Pages below e are described by map page 0 at page 5, pages from e to 2e - 1 by map1, and the
    // rest by map2.
    const uint32_t mapPage = page < e ? 5 : page < 2 * e ? map1 : map2;
    ASSERT_EQ(entry(mapPage, page), 0x0069) << page;
  }
  // Both new map pages lie in the range of map page 2.
  EXPECT_EQ(entry(map2, map1), 0x0002);
  EXPECT_EQ(entry(map2, map2), 0x0002);
}

TEST_F(MapPageTest, SetMapEntryFlagsBeyondTheMap) {
  auto dm = Open();
  const uint32_t e = dbfile::EntriesPerMap(P);
  // SetMapEntryFlags is called directly, so the test takes the write lock itself.
  dm->WriteLockHeader();
  const struct {
    uint16_t flags;
    uint32_t page;
  } cases[] = {{0x4019, 2 * e}, {0x4019, 5 * e}, {0x8000, e}, {0x8000, 3 * e}};
  for (const auto& c : cases) {
    const RaisedError error =
        ErrorOf([&] { dm->MapPageMgr()->SetMapEntryFlags(c.flags, c.page * P, 1); });
    EXPECT_EQ(error.Code, 8581) << c.page;
    EXPECT_NE(error.Message.find("Error in setting map flags - mapping corrupted"),
              std::string::npos);
    EXPECT_NE(error.Context.find("TMapPageMgr.SetMapEntryFlags"), std::string::npos);
  }
  // Looking for map page 1 when only map page 0 exists also raises 8581.
  const RaisedError error = ErrorOf([&] { dm->MapPageMgr()->SearchMapsForMapPage(1); });
  EXPECT_EQ(error.Code, 8581);
  EXPECT_NE(error.Message.find("Map Page pageno invalid"), std::string::npos);
  dm->UnlockHeader();
  // None of the failed calls added a map page: the file is still the six pages of a new database.
  EXPECT_EQ(ReadFileBytes(Path).size(), 6u * P);
}

// An append (direct, or an allocation that finds no free pages) refuses what the file cannot
// take: a run reaching past 4 GiB of addresses, also one whose byte count does not fit 32
// bits, gives 9600; a file cut off inside a page gives 8962. Neither file nor map changes.
TEST_F(MapPageTest, AppendsTheFileCannotTakeAreRefused) {
  constexpr uint64_t Limit = uint64_t{1} << 32;
  // 4 GiB over 4096-byte pages is 1048576 pages; that count times P is 2^32, which does not fit 32
  // bits.
  constexpr uint32_t PagesIn4G = static_cast<uint32_t>(Limit / P);
  const struct {
    const char* name;
    uint64_t fileSize;
    uint32_t count;
    int code;
  } cases[] = {
      {"4 GiB of pages", 6 * P, PagesIn4G, 9600},
      {"4 GiB and a page", 6 * P, PagesIn4G + 1, 9600},
      {"a run past the last address", Limit - P, 2, 9600},
      {"a file cut inside a page", 6 * P + 100, 1, 8962},
  };
  const std::vector<uint8_t> fresh = ReadFileBytes(Path);
  // The refusals come before a byte of the buffer is read, so one page stands for any count.
  const std::vector<uint8_t> page = Pages(P, 1, 0x77);
  for (const auto& c : cases) {
    for (const bool allocate : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (allocate ? " / allocate" : " / append"));
      // Each run starts from the new file, then sets its size: just below 4 GiB for the run that
      // would reach past the last address, or 100 bytes into page 6 for the cut file.
      WriteFileBytes(Path, fresh);
      {
        platform::File f;
        ASSERT_TRUE(f.Open(Path, platform::Access::ReadWrite, platform::Share::DenyNone));
        ASSERT_TRUE(f.Truncate(c.fileSize));
      }
      auto dm = Open();
      const RaisedError error = ErrorOf([&] {
        if (allocate) {
          dm->AllocatePages(3, 0, page.data(), c.count, Records);
        } else {
          dm->AppendPages(page.data(), c.count, 0, 3);
        }
      });
      EXPECT_EQ(error.Code, c.code) << error.Message;
      EXPECT_FALSE(dm->HeaderLocked());
      // The connection is closed before its size and the first six pages, header and map page 0,
      // are compared with the new file.
      dm.reset();
      EXPECT_EQ(std::filesystem::file_size(Path), c.fileSize);
      std::vector<uint8_t> head(6 * P);
      platform::File f;
      ASSERT_TRUE(f.Open(Path, platform::Access::Read, platform::Share::DenyNone));
      ASSERT_TRUE(f.ReadExact(0, head.data(), head.size()));
      EXPECT_TRUE(std::equal(head.begin(), head.end(), fresh.begin())) << "map or header changed";
    }
  }
  // Removes the file, which after the third case is one page short of 4 GiB.
  std::filesystem::remove(Path);
}

// The expected unit is a whole number of pages for each block size and page size. Block sizes up
// to a page mostly get one page, but 3000 in 4096 gets three pages and 90 in 128 gets five.
TEST(MapPageRequestSize, BestUnits) {
  const struct {
    uint32_t block, page, unit;
  } cases[] = {
      {256, 4096, 4096},   {1000, 4096, 4096},  {2000, 4096, 4096}, {4096, 4096, 4096},
      {3000, 4096, 12288}, {5000, 4096, 45056}, {1, 4096, 4096},    {4097, 4096, 77824},
      {100, 128, 128},     {40, 128, 128},      {96, 128, 128},     {90, 128, 640},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TDiskMgr::GetBestPageRequestSize(c.block, c.page), c.unit)
        << c.block << " in " << c.page;
  }
}

TEST_F(MapPageTest, ReleaseOwnerPagesByOwnerAndUsage) {
  auto dm = Open();
  const struct {
    uint32_t owner;
    uint16_t usage;
  } pages[] = {{7, 9}, {7, 9}, {7, 10}, {8, 9}, {7, 9}};  // pages 6..10
  for (const auto& p : pages) dm->AllocatePages(p.owner, 1, Page.data(), 1, p.usage);
  // Cached copies of the owner's pages must not survive the release.
  std::vector<uint8_t> cached(P);
  // Reading page 6 once puts it in the connection's cache before the release.
  dm->ReadPages(6 * P, 1, cached.data(), 1, 7);

  // Pages of owner 7 with usage 9 are 6, 7 and 10 (entries 32, 34, 40), which chain in order. Page
  // 8 (usage 10) and page 9 (owner 8) keep their entries, and page 8 keeps its data.
  dm->ReleaseOwnerPages(7, 9, true);
  EXPECT_EQ(MapWord(8), 32);
  EXPECT_EQ(MapWord(32), 0x8000 | 34);
  EXPECT_EQ(MapWord(34), 0x8000 | 40);
  EXPECT_EQ(MapWord(36), 0x007A);
  EXPECT_EQ(MapWord(38), 0x0089);
  EXPECT_EQ(MapWord(40), 0x8000);
  std::vector<uint8_t> bytes = ReadFileBytes(Path);
  EXPECT_EQ(U32(bytes, 1040), 5 * P);
  for (const uint32_t page : {6u, 7u, 10u}) {
    EXPECT_TRUE(std::all_of(bytes.begin() + page * P, bytes.begin() + (page + 1) * P,
                            [](uint8_t b) { return b == 0; }))
        << page;
  }
  EXPECT_TRUE(std::equal(Page.begin(), Page.end(), bytes.begin() + 8 * P));
  // The second read of page 6 sees zeros, not the cached bytes.
  dm->ReadPages(6 * P, 1, cached.data(), 1, 7);
  EXPECT_TRUE(std::all_of(cached.begin(), cached.end(), [](uint8_t b) { return b == 0; }));

  // Usage 0 also releases owner 7's usage-10 page 8, so entry 34 now leads to 36; owner 8's page 9
  // stays.
  dm->ReleaseOwnerPages(7, 0, false);
  EXPECT_EQ(MapWord(34), 0x8000 | 36);
  EXPECT_EQ(MapWord(36), 0x8000 | 40);
  EXPECT_EQ(MapWord(38), 0x0089);
  EXPECT_FALSE(dm->HeaderLocked());
}

TEST_F(MapPageTest, ListAllocatedFixedBlocks) {
  auto dm = Open();
  const std::vector<uint8_t> three = Pages(P, 3, 1);
  dm->AllocatePages(4, 0, three.data(), 3, dbfile::UsageBlob);  // pages 6..8
  dm->AllocatePages(4, 0, Page.data(), 1, Records);             // page 9, other usage
  dm->AllocatePages(4, 0, three.data(), 3, dbfile::UsageBlob);  // pages 10..12
  std::vector<uint32_t> list;
  // Each three-page run of 12288 bytes, the unit GetBestPageRequestSize gives for 3000, holds four
  // 3000-byte blocks (12000 bytes). Page 9 has another usage, so it is skipped between the runs.
  dm->ListAllocatedFixedBlocks(3000, 4, list, dbfile::UsageBlob);
  const std::vector<uint32_t> expected = {6 * P,  6 * P + 3000,  6 * P + 6000,  6 * P + 9000,
                                          10 * P, 10 * P + 3000, 10 * P + 6000, 10 * P + 9000};
  EXPECT_EQ(list, expected);

  dm->ListAllocatedFixedBlocks(1000, 4, list, Records);
  // A 4096-byte page holds four 1000-byte blocks; owner 5 owns no pages yet, so its list is empty.
  EXPECT_EQ(list, (std::vector<uint32_t>{9 * P, 9 * P + 1000, 9 * P + 2000, 9 * P + 3000}));
  dm->ListAllocatedFixedBlocks(1000, 5, list, Records);
  EXPECT_TRUE(list.empty());

  const std::vector<uint8_t> eleven = Pages(P, 11, 2);
  // Eleven pages (45056 bytes, the unit for 5000) hold nine 5000-byte blocks, 45000 bytes.
  const uint32_t unit = dm->AllocatePages(5, 0, eleven.data(), 11, Records);
  dm->ListAllocatedFixedBlocks(5000, 5, list, Records);
  ASSERT_EQ(list.size(), 9u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(list[i], unit + 5000 * i);
  EXPECT_FALSE(dm->HeaderLocked());
}

TEST_F(MapPageTest, ListAllocatedFixedBlocksChecksItsUnits) {
  auto dm = Open();
  const std::vector<uint8_t> three = Pages(P, 3, 1);
  dm->AllocatePages(4, 0, three.data(), 3, dbfile::UsageBlob);  // pages 6..8
  // Releasing the middle page breaks the three-page run that 3000-byte blocks need, so the listing
  // raises an assertion.
  dm->ReleasePages(7 * P, 1);
  std::vector<uint32_t> list;
  try {
    dm->ListAllocatedFixedBlocks(3000, 4, list, dbfile::UsageBlob);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Invalid requestpage/pagelist sequence"), std::string::npos);
    EXPECT_NE(e.Message().find("vorDisk"), std::string::npos);
  }
  // The header lock taken for the listing is given back.
  EXPECT_FALSE(dm->HeaderLocked());
  // Another connection takes and drops the write lock, which shows that nothing is still holding
  // it.
  auto other = Open();
  other->WriteLockHeader();
  other->UnlockHeader();

  try {
    // A block size of zero is refused with its own assertion.
    dm->ListAllocatedFixedBlocks(0, 4, list, dbfile::UsageBlob);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Invalid block size of 0 in ListAllocatedFixedBlocks"),
              std::string::npos);
  }
}

TEST_F(MapPageTest, ListingKeepsTheCallersHeaderLock) {
  auto dm = Open();
  auto other = Open();
  dm->AllocatePages(4, 0, Page.data(), 1, Records);
  dm->WriteLockHeader();
  std::vector<uint32_t> list;
  // The caller already holds the write lock, so the listing works under it and leaves it in place.
  dm->ListAllocatedFixedBlocks(4096, 4, list, Records);
  EXPECT_EQ(list, std::vector<uint32_t>{6 * P});
  EXPECT_TRUE(dm->HeaderWriteLocked());
  // While that lock is held, another connection's read lock is refused with 10249.
  EXPECT_EQ(ErrorOf([&] { other->ReadLockHeader(); }).Code, 10249);
  dm->UnlockHeader();
  other->ReadLockHeader();
  other->UnlockHeader();
}

// Each damage of the first map page, and the operations that must refuse it.
TEST_F(MapPageTest, DamagedMapPagesRaiseAndNeverHang) {
  {
    auto dm = Open();
    const std::vector<uint8_t> six = Pages(P, 6, 0xAB);
    dm->AllocatePages(3, 0, six.data(), 6, Records);  // pages 6..11
  }
  const std::vector<uint8_t> good = ReadFileBytes(Path);
  // Map page 0's byte address; pages 6 to 11 have entries 32 to 42, and no entry is free in the
  // good copy.
  const size_t map = 5 * P;
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // Builds a damage that names map page 0 as the first free map page in the header and then writes
  // the given map words.
  auto chain = [map](std::vector<std::pair<size_t, uint16_t>> words) {
    return [map, words](std::vector<uint8_t>& b) {
      PutU32(b, 1024 + 0x10, 5 * P);
      for (const auto& [offset, value] : words) PutU16(b, map + offset, value);
    };
  };
  // A damaged free chain is 8581; a map page address that leads nowhere or to the wrong page
  // is damage to the file, 8962. Where every operation must refuse the damage (each of them
  // follows the free chain), a bound that is off in one operation cannot hide behind another.
  constexpr bool Every = true;
  const struct {
    const char* name;
    Damage damage;
    int code = 8581;
    // Cases give 8581 unless stated, and by default some operations may go through.
    bool every = false;
  } cases[] = {
      {"odd head", chain({{8, 33}}), 8581, Every},
      {"head at the page end", chain({{8, 4096}}), 8581, Every},
      {"head past the page end", chain({{8, 6000}}), 8581, Every},
      {"head inside the map header", chain({{8, 10}}), 8581, Every},
      {"head on an allocated entry", chain({{8, 32}}), 8581, Every},
      {"odd link", chain({{8, 32}, {32, 0x8000 | 35}})},
      {"link past the end", chain({{8, 32}, {32, 0x8000 | 4096}}), 8581, Every},
      {"link to the map header", chain({{8, 32}, {32, 0x8000 | 12}}), 8581, Every},
      // The reserved header bytes look like a free entry there.
      {"link to a free mark in the map header", chain({{8, 32}, {32, 0x8000 | 12}, {12, 0x8000}}),
       8581, Every},
      {"cycle", chain({{8, 32}, {32, 0x8000 | 34}, {34, 0x8000 | 32}})},
      {"self cycle", chain({{8, 32}, {32, 0x8000 | 32}})},
      {"link into an allocated entry", chain({{8, 32}, {32, 0x8000 | 36}})},
      {"map chain loop",
       [map](std::vector<uint8_t>& b) {
         // The header claims three map pages, but map page 0 links back to itself.
         PutU32(b, 1024 + 0x18, 3);
         PutU32(b, map + 4, 5 * P);
       },
       8962},
      {"map chain ends early", [](std::vector<uint8_t>& b) { PutU32(b, 1024 + 0x18, 2); }, 8962},
      {"map link unaligned",
       [map](std::vector<uint8_t>& b) {
         // Each of these claims two map pages and gives map page 0 a bad link to the second.
         PutU32(b, 1024 + 0x18, 2);
         PutU32(b, map + 4, 6 * P + 1);
       },
       8962},
      {"map link past the file end",
       [map](std::vector<uint8_t>& b) {
         PutU32(b, 1024 + 0x18, 2);
         PutU32(b, map + 4, 100 * P);
       },
       8962},
      {"map link to a data page",
       [map](std::vector<uint8_t>& b) {
         PutU32(b, 1024 + 0x18, 2);
         PutU32(b, map + 4, 6 * P);
       },
       8962},
      {"first free map page is a data page",
       [](std::vector<uint8_t>& b) { PutU32(b, 1024 + 0x10, 7 * P); }, 8962},
      {"no map pages", [](std::vector<uint8_t>& b) { PutU32(b, 1024 + 0x18, 0); }},
  };
  const struct {
    const char* name;
    std::function<void(TDiskMgr&)> run;
  } operations[] = {
      {"allocate 1",
       [](TDiskMgr& dm) {
         const std::vector<uint8_t> page(P, 1);
         dm.AllocatePages(3, 0, page.data(), 1, Records);
       }},
      {"allocate 3",
       [](TDiskMgr& dm) {
         const std::vector<uint8_t> pages(3 * P, 1);
         dm.AllocatePages(3, 0, pages.data(), 3, Records);
       }},
      {"release", [](TDiskMgr& dm) { dm.ReleasePages(9 * P, 1); }},
      {"release owner", [](TDiskMgr& dm) { dm.ReleaseOwnerPages(3, Records, true); }},
  };
  // Each damage is written over a fresh copy before each of the four operations, so no operation
  // sees another's changes.
  for (const auto& c : cases) {
    std::vector<uint8_t> damaged = good;
    c.damage(damaged);
    int raised = 0;
    for (const auto& op : operations) {
      WriteFileBytes(Path, damaged);
      auto dm = Open();
      const RaisedError error = ErrorOf([&] { op.run(*dm); });
      // A zero code means the operation finished without raising.
      if (error.Code != 0) {
        ++raised;
        EXPECT_EQ(error.Code, c.code) << c.name << " / " << op.name << ": " << error.Message;
      } else {
        EXPECT_FALSE(c.every) << c.name << " / " << op.name << " went through";
      }
      // A failed operation gives the header lock back.
      EXPECT_FALSE(dm->HeaderLocked()) << c.name << " / " << op.name;
    }
    // Every damage is noticed by some operation (the ones that do not look at the damaged
    // part may succeed).
    EXPECT_GT(raised, 0) << c.name;
  }
}

TEST_F(MapPageTest, RolledBackAllocationsLeaveTheFileAsBefore) {
  auto dm = Open();
  const std::vector<uint8_t> four = Pages(P, 4, 3);
  dm->AllocatePages(3, 0, four.data(), 4, Records);  // pages 6..9
  dm->ReleasePages(7 * P, 1);
  const std::vector<uint8_t> before = ReadFileBytes(Path);

  dm->StartTransaction();
  EXPECT_TRUE(dm->InTransaction());
  // Inside the transaction, free page 7 is reused first, and then page 10 is appended.
  EXPECT_EQ(dm->AllocatePages(4, 1, Page.data(), 1, Records), 7 * P);
  EXPECT_EQ(dm->AllocatePages(4, 1, Page.data(), 1, Records), 10 * P);
  const std::vector<uint8_t> many = Pages(P, 60, 9);
  dm->AllocatePages(5, 1, many.data(), 60, Records);
  dm->ReleasePages(6 * P, 1);
  dm->ReleaseOwnerPages(3, 0, false);
  // None of the transaction's allocations and releases has reached the file yet.
  EXPECT_EQ(ReadFileBytes(Path), before);
  dm->Rollback();
  EXPECT_FALSE(dm->InTransaction());
  EXPECT_EQ(ReadFileBytes(Path), before);
  // The header in memory is the file's again.
  dm->ReadLockHeader();
  // The global header is at byte 1024 of the file.
  EXPECT_TRUE(std::equal(dm->GlobalHdr()->Buffer.begin(), dm->GlobalHdr()->Buffer.end(),
                         before.begin() + 1024));
  dm->UnlockHeader();
  // After the rollback, page 7 is free again and is handed out first.
  EXPECT_EQ(dm->AllocatePages(4, 1, Page.data(), 1, Records), 7 * P);

  dm->StartTransaction();
  EXPECT_EQ(dm->AllocatePages(4, 1, Page.data(), 1, Records), 10 * P);
  // Page 7 was allocated outside the transaction, so the file has ten pages; page 10 reaches the
  // file only at Commit, and its entry, 40, is then set.
  EXPECT_EQ(ReadFileBytes(Path).size(), 10u * P);
  dm->Commit();
  EXPECT_EQ(ReadFileBytes(Path).size(), 11u * P);
  EXPECT_EQ(MapWord(40), 0x0049);
}

}  // namespace
