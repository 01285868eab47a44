/*
 * Drives PowerLossSimulator, which is built over one directory with a seed. Once LoseNow or
 * LoseAfter cuts the power, Reboot or LayAnotherOutcome writes one possible state of the files
 * back to disk. Each test follows the same order: make the simulator, write, then Flush and
 * SyncDirectory what must survive, write more without syncing, lose power, reboot and read the
 * files back. The checks are that synced data stays, an unsynced write lands in whole sectors or
 * not at all, a new or deleted name needs a directory sync, and changes fail after the loss only
 * inside the watched directory.
 */
#include "platform/PowerLossSimulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PlatformTestDir.h"
#include "platform/File.h"

using namespace platform;
using platform_test::ScratchDir;

namespace {

constexpr uint32_t Sector = PowerLossSimulator::SectorSize;

// Reads through std::ifstream rather than File, so the simulator's file class takes no part in the
// check.
std::vector<uint8_t> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Filled(size_t n, uint8_t value) {
  return std::vector<uint8_t>(n, value);
}

}  // namespace

TEST(PowerLossSimulatorTest, SyncedContentsSurviveAndUnsyncedSectorsArriveWholeOrNot) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir / "f.dat";
  // One set per sector gathers every distinct content seen across the seeds.
  std::set<std::vector<uint8_t>> seen[3];
  // Each seed gives the simulator a different draw of which unsynced sectors survive.
  for (uint64_t seed = 0; seed < 200; ++seed) {
    PowerLossSimulator disk(dir.Path(), seed);
    {
      // Opened rather than created again: ext4 syncs a file cut to zero and rewritten.
      File f;
      ASSERT_TRUE(seed == 0 ? f.Create(path, Share::DenyNone)
                            : f.Open(path, Access::ReadWrite, Share::DenyNone));
      ASSERT_EQ(f.WriteAt(0, Filled(3 * Sector, 'a').data(), 3 * Sector), 3 * Sector);
      ASSERT_TRUE(f.Flush());
      // Flush and the directory sync make three sectors of 'a' the durable baseline.
      ASSERT_TRUE(SyncDirectory(dir.Path()));
      // One write across three sectors, starting inside the first.
      ASSERT_EQ(f.WriteAt(100, Filled(2 * Sector, 'b').data(), 2 * Sector), 2 * Sector);
    }
    disk.LoseNow();
    disk.Reboot();
    const std::vector<uint8_t> bytes = Contents(path);
    ASSERT_EQ(bytes.size(), 3 * Sector);
    // The first 100 bytes are never rewritten, so they must stay 'a' whatever the draw.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), Filled(100, 'a'));
    for (int s = 0; s < 3; ++s) {
      // from and to clip sector s to the rewritten range from 100 to 100 + 2*Sector: sector 0
      // gives 100 to Sector, sector 1 the whole sector, and sector 2 gives 2*Sector to 100 +
      // 2*Sector.
      const uint32_t from = std::max<uint32_t>(s * Sector, 100);
      const uint32_t to = std::min<uint32_t>((s + 1) * Sector, 100 + 2 * Sector);
      const std::vector<uint8_t> piece(bytes.begin() + from, bytes.begin() + to);
      EXPECT_TRUE(piece == Filled(to - from, 'a') || piece == Filled(to - from, 'b'))
          << "sector " << s << " mixes old and new bytes (seed " << seed << ")";
      seen[s].insert(piece);
    }
  }
  // Over many losses every sector was seen both arriving and missing.
  for (const auto& versions : seen) EXPECT_EQ(versions.size(), 2u);
}

TEST(PowerLossSimulatorTest, OneLossLaidOutManyTimesDrawsEachOutcomeAfresh) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir / "v.dat";
  // One simulator and one loss; each LayAnotherOutcome below draws again from that same loss.
  PowerLossSimulator disk(dir.Path(), 5);
  {
    File f;
    ASSERT_TRUE(f.Create(path, Share::DenyNone));
    ASSERT_EQ(f.WriteAt(0, Filled(2 * Sector, 'a').data(), 2 * Sector), 2 * Sector);
    ASSERT_TRUE(f.Flush());
    ASSERT_TRUE(SyncDirectory(dir.Path()));
    ASSERT_EQ(f.WriteAt(0, Filled(2 * Sector, 'b').data(), 2 * Sector), 2 * Sector);
  }
  disk.LoseNow();
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < 150; ++i) {
    // Between lays the file is overwritten with short text, so each lay must write the whole
    // modelled state again.
    disk.LayAnotherOutcome();
    const std::vector<uint8_t> bytes = Contents(path);
    ASSERT_EQ(bytes.size(), 2 * Sector);
    for (uint32_t s = 0; s < 2; ++s) {
      const std::vector<uint8_t> piece(bytes.begin() + s * Sector,
                                       bytes.begin() + (s + 1) * Sector);
      ASSERT_TRUE(piece == Filled(Sector, 'a') || piece == Filled(Sector, 'b'));
    }
    seen.insert(bytes);
    // Whatever a check of one outcome writes is gone with the next.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "scribbled";
  }
  EXPECT_EQ(seen.size(), 4u);  // each sector old or new
  // The counter is expected to read 150 after one LoseNow and 150 lays.
  EXPECT_EQ(disk.Stats().Losses, 150u);
  disk.Reboot();
  // Reboot still restores both sectors, although the last lay was overwritten with shorter text.
  EXPECT_EQ(Contents(path).size(), 2 * Sector);
}

TEST(PowerLossSimulatorTest, EveryByteEndsAsOneOfItsVersions) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string path = dir / "r.dat";
  constexpr uint32_t Size = 8 * Sector;
  std::mt19937 random(7);
  for (uint64_t round = 0; round < 100; ++round) {
    PowerLossSimulator disk(dir.Path(), round);
    // synced holds the contents as of the last Flush; versions[i] holds every value written to
    // byte i since then.
    std::vector<uint8_t> synced(Size, 0);
    std::vector<std::set<uint8_t>> versions(Size);
    {
      File f;
      ASSERT_TRUE(round == 0 ? f.Create(path, Share::DenyNone)
                             : f.Open(path, Access::ReadWrite, Share::DenyNone));
      ASSERT_EQ(f.WriteAt(0, synced.data(), Size), Size);
      ASSERT_TRUE(f.Flush());
      ASSERT_TRUE(SyncDirectory(dir.Path()));
      std::vector<uint8_t> current = synced;
      for (int w = 0; w < 12; ++w) {
        const uint32_t offset = random() % Size;
        // n runs from 1 to Size - offset, so every write ends inside the file and the size never
        // changes.
        const uint32_t n = 1 + random() % (Size - offset);
        // Values run from 1 to 250 and are never 0, so a written byte is always told apart from
        // the zero-filled start.
        const auto value = static_cast<uint8_t>(1 + random() % 250);
        ASSERT_EQ(f.WriteAt(offset, Filled(n, value).data(), n), n);
        std::fill(current.begin() + offset, current.begin() + offset + n, value);
        // About one write in four is flushed; that makes the current contents the new baseline and
        // clears versions that can no longer appear.
        if (random() % 4 == 0) {
          ASSERT_TRUE(f.Flush());
          synced = current;
          for (auto& v : versions) v.clear();
        } else {
          for (uint32_t i = offset; i < offset + n; ++i) versions[i].insert(value);
        }
      }
    }
    disk.LoseNow();
    disk.Reboot();
    const std::vector<uint8_t> bytes = Contents(path);
    ASSERT_EQ(bytes.size(), Size);
    for (uint32_t i = 0; i < Size; ++i) {
      // Each byte must hold its last synced value or one of the values written to it since.
      ASSERT_TRUE(bytes[i] == synced[i] || versions[i].count(bytes[i]))
          << "byte " << i << " holds a value never written there (round " << round << ")";
    }
  }
}

TEST(PowerLossSimulatorTest, NewFileNeedsItsDirectorySynced) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  int vanished = 0;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    PowerLossSimulator disk(dir.Path(), seed);
    for (const char* name : {"kept.dat", "maybe.dat"}) {
      File f;
      // kept.dat gets a directory sync after its flush, but maybe.dat is only flushed, so its name
      // may be lost.
      ASSERT_TRUE(f.Create(dir / name, Share::DenyNone));
      ASSERT_EQ(f.WriteAt(0, "data", 4), 4);
      ASSERT_TRUE(f.Flush());
      if (std::string(name) == "kept.dat") {
        ASSERT_TRUE(SyncDirectory(dir.Path()));
      }
    }
    disk.LoseNow();
    disk.Reboot();
    EXPECT_EQ(Contents(dir / "kept.dat"), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
    // If maybe.dat survives, its flushed data must be whole.
    if (FileExists(dir / "maybe.dat")) {
      EXPECT_EQ(Contents(dir / "maybe.dat"), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
    } else {
      ++vanished;
    }
    // A delete without a directory sync may be undone too.
    ASSERT_TRUE(DeleteFile(dir / "kept.dat"));
    // maybe.dat may already be gone after the reboot, so either a delete or its absence passes.
    ASSERT_TRUE(DeleteFile(dir / "maybe.dat") || !FileExists(dir / "maybe.dat"));
    // The directory sync makes both deletes durable, so the next seed starts without the files.
    ASSERT_TRUE(SyncDirectory(dir.Path()));
  }
  // Across the 40 seeds, the unsynced name must be lost at least once and kept at least once.
  EXPECT_GT(vanished, 0);
  EXPECT_LT(vanished, 40);
}

TEST(PowerLossSimulatorTest, ChangesFailFromTheLossOnAndOnlyInItsDirectory) {
  ScratchDir dir;
  ScratchDir other;
  ASSERT_TRUE(dir.Valid() && other.Valid());
  PowerLossSimulator disk(dir.Path(), 1);
  File f;
  ASSERT_TRUE(f.Create(dir / "a.dat", Share::DenyNone));  // a create and a resize
  // Creating the file counted as two changes; the loss is set to follow two more.
  EXPECT_EQ(disk.Changes(), 2u);
  disk.LoseAfter(2);
  EXPECT_EQ(f.WriteAt(0, "12", 2), 2);
  EXPECT_EQ(f.WriteAt(2, "34", 2), 2);
  EXPECT_FALSE(disk.PowerLost());
  // The third change after LoseAfter(2) is refused with EIO, and the power now reads as lost.
  EXPECT_EQ(f.WriteAt(4, "56", 2), -1);
  EXPECT_EQ(f.LastError(), EIO);
  EXPECT_TRUE(disk.PowerLost());
  EXPECT_FALSE(f.Flush());
  EXPECT_FALSE(f.Truncate(0));
  char buffer[4] = {};
  EXPECT_TRUE(f.ReadExact(0, buffer, 4));  // reads still see what the process wrote
  File outside;
  ASSERT_TRUE(outside.Create(other / "b.dat", Share::DenyNone));
  // The other directory is not watched by this simulator, so writes and flushes there succeed and
  // survive the reboot.
  EXPECT_EQ(outside.WriteAt(0, "x", 1), 1);
  EXPECT_TRUE(outside.Flush());
  f.Close();
  outside.Close();
  disk.Reboot();
  EXPECT_EQ(Contents(other / "b.dat"), std::vector<uint8_t>({'x'}));
  // After the reboot the disk works again (a.dat itself may be gone: its directory was never
  // synced).
  ASSERT_TRUE(f.Create(dir / "a.dat", Share::DenyNone));
  // Writes succeed again once Reboot has run.
  EXPECT_EQ(f.WriteAt(0, "z", 1), 1);
}
