// The page map's in-memory index of map pages: it must follow what other connections and
// processes do to the map, and keep allocation reading about one map page at any file size.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <vector>

#include "DiskMgrTestSupport.h"

namespace {

using namespace diskmgr_test;

constexpr uint32_t P = 512;  // small map pages: a few hundred pages span several of them
constexpr uint16_t Records = dbfile::UsageRecords;

uint32_t MapPageCount(TDiskMgr& dm) {
  dm.ReadLockHeader();
  const uint32_t count = dm.GlobalHdr()->MapPageCount();
  dm.UnlockHeader();
  return count;
}

// Each map page's address as a connection that knows nothing yet finds it along the chain.
std::vector<uint32_t> ChainAddresses(const std::string& path) {
  auto fresh = OpenDatabase(path, P);
  fresh->ReadLockHeader();
  std::vector<uint32_t> addresses;
  for (uint32_t k = 0; k < fresh->GlobalHdr()->MapPageCount(); ++k) {
    addresses.push_back(fresh->MapPageMgr()->SearchMapsForMapPage(k));
  }
  fresh->UnlockHeader();
  return addresses;
}

void ExpectIndexMatchesChain(TDiskMgr& dm, const std::string& path) {
  const std::vector<uint32_t> chain = ChainAddresses(path);
  ASSERT_EQ(MapPageCount(dm), chain.size());
  for (uint32_t k = 0; k < chain.size(); ++k) {
    const uint32_t known = dm.MapPageMgr()->KnownMapAddress(k);
    if (known != 0) {
      EXPECT_EQ(known, chain[k]) << "map page " << k;
    }
  }
  EXPECT_EQ(dm.MapPageMgr()->KnownMapAddress(static_cast<uint32_t>(chain.size())), 0u);
}

class MapIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.Valid());
    CreateDatabase(Path, P);
  }

  ScratchDir Dir;
  const std::string Path = Dir / "map.vor";
};

TEST_F(MapIndexTest, FollowsAnotherProcessesAllocationsAndReleases) {
  auto dm = OpenDatabase(Path, P);
  const std::vector<uint8_t> ours = Pages(P, 1, 0xA1);
  // Three map pages, all known to this connection, the first two full.
  std::vector<uint32_t> ourPages;
  while (MapPageCount(*dm) < 3)
    ourPages.push_back(dm->AllocatePages(3, 0, ours.data(), 1, Records));
  ASSERT_GT(ourPages.size(), 300u);
  const uint32_t ourFreed = ourPages[300];
  ASSERT_LT(ourFreed / P, 2 * dbfile::EntriesPerMap(P));
  const int64_t endBefore = dm->FileEnd();

  const std::string released = Dir / "released.bin";
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 1;
    try {
      auto other = OpenDatabase(Path, P);
      const std::vector<uint8_t> theirs = Pages(P, 1, 0xB2);
      std::vector<uint32_t> pages;
      for (int i = 0; i < 400; ++i) {
        pages.push_back(other->AllocatePages(4, 0, theirs.data(), 1, Records));
      }
      // Three pages in the middle of its run go back to the map, and then one of the first
      // process's in a map page that it knows as full: the header's first free map page
      // names the map page of the first three only.
      const std::vector<uint32_t> freed = {pages[150], pages[151], pages[200]};
      for (const uint32_t page : freed) other->ReleasePages(page, 1);
      other->ReleasePages(ourFreed, 1);
      other->Close();
      std::ofstream out(released, std::ios::binary);
      out.write(reinterpret_cast<const char*>(freed.data()),
                static_cast<std::streamsize>(freed.size() * sizeof(uint32_t)));
      code = out ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<uint32_t> freed(3);
  std::ifstream in(released, std::ios::binary);
  in.read(reinterpret_cast<char*>(freed.data()),
          static_cast<std::streamsize>(freed.size() * sizeof(uint32_t)));
  ASSERT_TRUE(in);

  // The other process's free pages are found, lowest first, then the page it freed in the
  // map page this connection last saw full, and then the file grows at its new end, not at
  // the end this connection saw last.
  const int64_t endAfterChild = dm->FileEnd();
  ASSERT_GT(endAfterChild, endBefore);
  std::set<uint32_t> expected(freed.begin(), freed.end());
  for (const uint32_t page : expected) {
    EXPECT_EQ(dm->AllocatePages(3, 0, ours.data(), 1, Records), page);
  }
  EXPECT_EQ(dm->AllocatePages(3, 0, ours.data(), 1, Records), ourFreed);
  const uint32_t appended = dm->AllocatePages(3, 0, ours.data(), 1, Records);
  EXPECT_EQ(appended, static_cast<uint32_t>(endAfterChild));
  ExpectIndexMatchesChain(*dm, Path);

  // Growing further needs no walk along the map chain.
  const uint64_t readsBefore = dm->MapPageMgr()->MapPageReads();
  for (int i = 0; i < 100; ++i) dm->AllocatePages(3, 0, ours.data(), 1, Records);
  EXPECT_LE(dm->MapPageMgr()->MapPageReads() - readsBefore, 100u + 2 * 2);

  // Nothing of the other process's kept pages was handed out again.
  const std::vector<uint8_t> bytes = ReadFileBytes(Path);
  int theirs = 0;
  for (size_t page = size_t(endBefore) / P; page < size_t(endAfterChild) / P; ++page) {
    const uint8_t fill = bytes[page * P];
    if (expected.count(static_cast<uint32_t>(page * P))) {
      EXPECT_EQ(fill, 0xA1) << "page " << page;
    } else if (fill == 0xB2) {
      ++theirs;
    }
  }
  EXPECT_EQ(theirs, 400 - 3);
  ExpectIndexMatchesChain(*dm, Path);
}

TEST_F(MapIndexTest, ForgetsMapPagesOfARolledBackGrowth) {
  auto dm = OpenDatabase(Path, P);
  auto other = OpenDatabase(Path, P);
  const std::vector<uint8_t> page = Pages(P, 1, 0x33);
  while (MapPageCount(*dm) < 2) dm->AllocatePages(3, 0, page.data(), 1, Records);
  const uint32_t count = MapPageCount(*dm);

  dm->StartTransaction();
  while (MapPageCount(*dm) < count + 2) dm->AllocatePages(3, 0, page.data(), 1, Records);
  dm->Rollback();
  EXPECT_EQ(MapPageCount(*dm), count);
  ExpectIndexMatchesChain(*dm, Path);

  // Another connection grows the map where the rolled-back pages were; this one follows.
  while (MapPageCount(*other) < count + 2) other->AllocatePages(4, 0, page.data(), 1, Records);
  const uint32_t next = dm->AllocatePages(3, 0, page.data(), 1, Records);
  EXPECT_EQ(int64_t{next} + P, dm->FileEnd());
  ExpectIndexMatchesChain(*dm, Path);
}

}  // namespace
